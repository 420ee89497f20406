// The reading of an Ogg Vorbis file ahead of vorbisfile: the pages of its first link, its Vorbis
// stream's three headers as libvorbis unpacks them, each held to what the decoder may build from it,
// and the frames the link holds as vorbisfile counts them.
#include "platform/ogg_first_link.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/data_bounds.h"
#include "platform/loading.h"

namespace {

// ---------------------------------------------------------------------------
// The headers of a Vorbis stream, each read as libvorbis 1.3.7 unpacks it, with every check it makes.
// What follows is a second copy of what libvorbis and vorbisfile do, held to Debian's libvorbis0a
// 1.3.7-1 and libogg0 1.3.5-3: the tests hold every layout of pages they make to vorbisfile's own
// reading of it (ov_pcm_total where it may seek).

// Bits as Vorbis packs them: each value from its low bit up, each byte from its low bit. A read
// past the packet's end fails, as libogg's does. libvorbis reads on after some such reads, but every
// header ends in a bit that must be set, which a read past the end never gives: a header is damaged
// where its first read fails.
class VorbisBits {
public:
    // From the byte after a header's type and "vorbis", in a packet IsHeader took.
    explicit VorbisBits(const std::string& packet)
        : bytes_(reinterpret_cast<const unsigned char*>(packet.data())), size_(packet.size()), bit_(7 * 8) {}

    bool Read(int count, uint64_t& value) {
        if (bit_ + static_cast<size_t>(count) > size_ * 8) return false;
        value = 0;
        for (int i = 0; i < count; ++i, ++bit_)
            value |= static_cast<uint64_t>((bytes_[bit_ / 8] >> (bit_ % 8)) & 1) << i;
        return true;
    }
    bool Skip(uint64_t count) {
        if (count > size_ * 8 - bit_) return false;
        bit_ += static_cast<size_t>(count);
        return true;
    }
    // The bytes after the one the next bit is in, as libvorbis counts what is left before it reads
    // a list: a byte begun counts as read.
    uint64_t BytesLeft() const { return size_ - Used(); }
    // The bytes read, the one the next bit is in counted.
    size_t Used() const { return (bit_ + 7) / 8; }

private:
    const unsigned char* bytes_;
    size_t size_;
    size_t bit_;
};

// Whether the packet is the header of `type` (1, 3 or 5) libvorbis takes in that place.
bool IsHeader(const std::string& packet, unsigned char type) {
    return packet.size() >= 7 && static_cast<unsigned char>(packet[0]) == type && packet.compare(1, 6, "vorbis") == 0;
}

// How many bits a value takes (libvorbis's ov_ilog).
int BitsOf(uint64_t v) {
    int bits = 0;
    for (; v; v >>= 1) ++bits;
    return bits;
}

// What the audio packets' sizes are read from, and the mappings from: the identification header's
// channels and two block sizes, and each mode's choice of block.
struct StreamShape {
    uint64_t channels = 0;
    int64_t blockSizes[2] = {0, 0};
    std::vector<bool> longModes;
};

// The identification header (_vorbis_unpack_info): version 0, a channel at least, a rate of a frame
// a second at least, the short block of 64 frames at least and the long one no shorter, at most 8192,
// then the set bit. Taken, it is cut after that bit, where libvorbis stops reading.
bool ReadIdentification(std::string& packet, StreamShape& shape) {
    if (!IsHeader(packet, 1)) return false;
    VorbisBits bits(packet);
    uint64_t version = 0, rate = 0, shortBits = 0, longBits = 0, end = 0;
    // Then the three bit rates, 32 bits each.
    if (!bits.Read(32, version) || !bits.Read(8, shape.channels) || !bits.Read(32, rate) || !bits.Skip(96) ||
        !bits.Read(4, shortBits) || !bits.Read(4, longBits) || !bits.Read(1, end))
        return false;
    shape.blockSizes[0] = int64_t{1} << shortBits;
    shape.blockSizes[1] = int64_t{1} << longBits;
    packet.resize(bits.Used());
    return version == 0 && shape.channels >= 1 && rate >= 1 && shape.blockSizes[0] >= 64 &&
           shape.blockSizes[1] >= shape.blockSizes[0] && shape.blockSizes[1] <= 8192 && end == 1;
}

// The comment header as libvorbis reads it (_vorbis_unpack_comment), a piece at a time as its pages
// come, never held: its type and "vorbis"; the vendor's length, within the packet less 8 bytes, and
// its text; the count of comments, within a quarter of what is left; each comment's length, within
// what is left, and its text; then the set bit. Every field is whole bytes, and each check against
// what is left is one that reading on past the packet's end fails all the same, but the count's, which
// decides between damage and kMaxVorbisComments, the bound the count is held to: it waits for the
// packet's length.
class CommentReader {
public:
    void Take(const unsigned char* bytes, size_t count) {
        for (const unsigned char* const end = bytes + count; bytes < end && field_ != Field::kDone;) {
            if (field_ == Field::kVendor || field_ == Field::kComment) {
                const uint64_t skipped = std::min<uint64_t>(fieldEnd_ - at_, static_cast<uint64_t>(end - bytes));
                bytes += skipped;
                at_ += skipped;
            } else {
                if (field_ == Field::kType) {
                    type_ += static_cast<char>(*bytes);
                } else if (field_ == Field::kEndBit) {
                    endBit_ = (*bytes & 1) != 0;
                } else {
                    value_ |= uint64_t{*bytes} << (8 * (at_ + 4 - fieldEnd_));
                }
                ++bytes;
                ++at_;
            }
            if (at_ == fieldEnd_) NextField();
        }
    }
    // What libvorbis says of the header, once it has ended, `size` bytes in all: nothing where it takes it.
    std::string Said(uint64_t size) const {
        if (countPast_) {
            if (count_ > (size - countEnd_) / 4) return kDamagedSound;
            return BeyondBound("more", kMaxVorbisComments, "comments a sound's comment header");
        }
        return field_ == Field::kDone && endBit_ ? "" : kDamagedSound;
    }

private:
    enum class Field { kType, kVendorLength, kVendor, kCount, kLength, kComment, kEndBit, kDone };

    void Begin(Field field, uint64_t bytes) {
        field_ = field;
        fieldEnd_ = at_ + bytes;
        value_ = 0;
    }
    // A length read into an int: 2^31 and more read as negative, refused.
    void NextField() {
        const bool negative = value_ > static_cast<uint64_t>(INT32_MAX);
        switch (field_) {
            case Field::kType:
                return type_ == std::string("\x03vorbis", 7) ? Begin(Field::kVendorLength, 4) : Begin(Field::kDone, 0);
            case Field::kVendorLength:
                return negative ? Begin(Field::kDone, 0) : Begin(Field::kVendor, value_);
            case Field::kVendor:
                return Begin(Field::kCount, 4);
            case Field::kCount:
                count_ = value_;
                countEnd_ = at_;
                countPast_ = !negative && count_ > static_cast<uint64_t>(kMaxVorbisComments);
                if (negative || countPast_) return Begin(Field::kDone, 0);
                [[fallthrough]];
            case Field::kComment:
                return read_++ < count_ ? Begin(Field::kLength, 4) : Begin(Field::kEndBit, 1);
            case Field::kLength:
                return negative ? Begin(Field::kDone, 0) : Begin(Field::kComment, value_);
            case Field::kEndBit:
            case Field::kDone:
                return Begin(Field::kDone, 0);
        }
    }

    Field field_ = Field::kType;
    uint64_t at_ = 0;
    uint64_t fieldEnd_ = 7;
    uint64_t value_ = 0;  // of a length, as its bytes come, the lowest first
    std::string type_;
    uint64_t count_ = 0;
    uint64_t countEnd_ = 0;
    bool countPast_ = false;
    uint64_t read_ = 0;  // comments begun
    bool endBit_ = false;
};

// The values a lookup of the first type stores: the largest r whose dims-th power is at most
// entries, none for a book of no dimensions or no entries.
uint64_t LookupOneValues(uint64_t entries, uint64_t dims) {
    if (dims == 0 || entries == 0) return 0;
    const auto fits = [&](uint64_t r) {
        uint64_t power = 1;
        for (uint64_t d = 0; d < dims; ++d) {
            power *= r;
            if (power > entries) return false;
        }
        return true;
    };
    // The floating root is a guess that may fall either side (1,000 in 3 dimensions gives 9.99...).
    auto r = static_cast<uint64_t>(std::pow(static_cast<double>(entries), 1.0 / static_cast<double>(dims)));
    while (r > 1 && !fits(r)) --r;
    while (fits(r + 1)) ++r;
    return r;
}

// What a set-up header asks of the decoder, each held to its bound as it grows.
struct SetUpCost {
    uint64_t entries = 0;    // of the codebooks: a byte each, and a codeword each
    uint64_t values = 0;     // of the books with a lookup, a float for each dimension of each entry
    uint64_t mapValues = 0;  // of the residues' maps of partition classes: a number each
};

// What the floors and residues ask of a codebook they name.
struct Codebook {
    uint64_t dims = 0;
    uint64_t entries = 0;
    bool lookup = false;
};

// The codeword lengths of a book of `entries`, ordered (runs of entries of one length, each a bit
// longer than the one before) or not (a length for each entry, or for each marked used).
bool ReadLengths(VorbisBits& bits, uint64_t entries) {
    uint64_t ordered = 0;
    if (!bits.Read(1, ordered)) return false;
    if (ordered) {
        uint64_t length = 0;
        if (!bits.Read(5, length)) return false;
        for (uint64_t at = 0, run = 0; at < entries; at += run) {
            ++length;
            // No run longer than the codewords of its length, no length past 32.
            if (!bits.Read(BitsOf(entries - at), run) || length > 32 || run > entries - at ||
                (run > 0 && ((run - 1) >> (length - 1)) > 1))
                return false;
        }
        return true;
    }
    uint64_t sparse = 0;
    if (!bits.Read(1, sparse)) return false;
    // The list must fit in what is left at its shortest: a bit an entry, or five.
    if ((entries * (sparse ? 1 : 5) + 7) / 8 > bits.BytesLeft()) return false;
    for (uint64_t e = 0; e < entries; ++e) {
        uint64_t used = 1;
        if ((sparse && !bits.Read(1, used)) || (used && !bits.Skip(5))) return false;
    }
    return true;
}

// One codebook (vorbis_staticbook_unpack): the sync pattern; dimensions and entries that take at most
// 24 bits together, which lets a book of no dimensions have 2^24-1 entries; the lengths as
// ReadLengths reads them; a lookup of type 0, 1 or 2 only, and its values within what is left. What
// the book asks is added to `cost` before its lists are read, which may stop there. libvorbis takes a
// book of no dimensions with a lookup of the first type, but setting it up to decode never ends (it
// looks for the root of its entries of no dimensions): that is damaged too.
std::string ReadCodebook(VorbisBits& bits, SetUpCost& cost, Codebook& book) {
    uint64_t sync = 0, lookup = 0;
    if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, book.dims) || !bits.Read(24, book.entries) ||
        BitsOf(book.dims) + BitsOf(book.entries) > 24)
        return kDamagedSound;
    cost.entries += book.entries;
    if (cost.entries > static_cast<uint64_t>(kMaxVorbisCodebookEntries))
        return BeyondBound("larger", kMaxVorbisCodebookEntries, "codebook entries a sound's set-up");
    if (!ReadLengths(bits, book.entries) || !bits.Read(4, lookup) || lookup > 2 ||
        (lookup == 1 && book.dims == 0 && book.entries > 0))
        return kDamagedSound;
    book.lookup = lookup != 0;
    if (!book.lookup) return "";
    // The least value and the step, 32 bits each, the bits of a value, whether they add up.
    uint64_t valueBits = 0;
    if (!bits.Skip(64) || !bits.Read(4, valueBits) || !bits.Skip(1)) return kDamagedSound;
    ++valueBits;
    cost.values += book.entries * book.dims;
    if (cost.values > static_cast<uint64_t>(kMaxVorbisCodebookValues))
        return BeyondBound("larger", kMaxVorbisCodebookValues, "codebook values a sound's set-up");
    const uint64_t stored = lookup == 1 ? LookupOneValues(book.entries, book.dims) : book.entries * book.dims;
    if ((stored * valueBits + 7) / 8 > bits.BytesLeft() || !bits.Skip(stored * valueBits)) return kDamagedSound;
    return "";
}

// Whether `book` names one of the set-up's books, and one with a lookup where `withLookup`.
bool NamesABook(uint64_t book, const std::vector<Codebook>& books, bool withLookup = false) {
    return book < books.size() && (!withLookup || books[book].lookup);
}

// A floor of the first type (floor0_unpack): an order, a rate and a bark map of 1 at least, then its
// books, each with a lookup and a dimension at least. Its tables are the block's size.
bool ReadFloorZero(VorbisBits& bits, const std::vector<Codebook>& books) {
    uint64_t order = 0, rate = 0, barkMap = 0, count = 0;
    // Then the amplitude's bits and its decibels.
    if (!bits.Read(8, order) || !bits.Read(16, rate) || !bits.Read(16, barkMap) || !bits.Skip(6 + 8) ||
        !bits.Read(4, count) || order < 1 || rate < 1 || barkMap < 1)
        return false;
    for (uint64_t b = 0; b <= count; ++b) {
        uint64_t book = 0;
        if (!bits.Read(8, book) || !NamesABook(book, books, true) || books[book].dims < 1) return false;
    }
    return true;
}

// A floor of the second type (floor1_unpack): up to 31 partitions of up to 16 classes; each class's
// master book, where it has subclasses, and its subclasses' books (or none) among the set-up's; at
// most 63 posts, each within its range and none twice, nor at either end. Its tables hold 65 posts.
bool ReadFloorOne(VorbisBits& bits, const std::vector<Codebook>& books) {
    uint64_t partitions = 0;
    if (!bits.Read(5, partitions)) return false;
    uint64_t partitionClass[31] = {};
    uint64_t classes = 0;
    for (uint64_t p = 0; p < partitions; ++p) {
        if (!bits.Read(4, partitionClass[p])) return false;
        classes = std::max(classes, partitionClass[p] + 1);
    }
    uint64_t classDims[16] = {};
    for (uint64_t c = 0; c < classes; ++c) {
        uint64_t subclasses = 0, master = 0;
        if (!bits.Read(3, classDims[c]) || !bits.Read(2, subclasses) ||
            (subclasses > 0 && (!bits.Read(8, master) || !NamesABook(master, books))))
            return false;
        ++classDims[c];
        for (uint64_t s = 0; s < (uint64_t{1} << subclasses); ++s) {
            uint64_t book = 0;  // one more than the book's number, 0 for none
            if (!bits.Read(8, book) || (book > 0 && !NamesABook(book - 1, books))) return false;
        }
    }
    uint64_t rangeBits = 0;
    // The multiplier first, two bits.
    if (!bits.Skip(2) || !bits.Read(4, rangeBits)) return false;
    std::vector<uint64_t> posts{0, uint64_t{1} << rangeBits};
    for (uint64_t p = 0; p < partitions; ++p) {
        if (posts.size() - 2 + classDims[partitionClass[p]] > 63) return false;
        for (uint64_t d = 0; d < classDims[partitionClass[p]]; ++d) {
            if (!bits.Read(static_cast<int>(rangeBits), posts.emplace_back())) return false;
        }
    }
    std::sort(posts.begin(), posts.end());
    return std::adjacent_find(posts.begin(), posts.end()) == posts.end();
}

// A residue of any of the three types (res0_unpack): its book of partition classes and the books of
// each class's stages among the set-up's, those with a lookup; the classes' book of a dimension at
// least, and no more entries than its partitions to the power of its dimensions, which is the map of
// classes the decoder builds: held to kMaxVorbisResidueMapValues in `cost`.
std::string ReadResidue(VorbisBits& bits, const std::vector<Codebook>& books, SetUpCost& cost) {
    uint64_t partitions = 0, classBook = 0, stages = 0;
    // Its begin, end and partition's size, 24 bits each.
    if (!bits.Skip(72) || !bits.Read(6, partitions) || !bits.Read(8, classBook)) return kDamagedSound;
    ++partitions;
    for (uint64_t p = 0; p < partitions; ++p) {
        uint64_t cascade = 0, more = 0, high = 0;
        if (!bits.Read(3, cascade) || !bits.Read(1, more) || (more && !bits.Read(5, high))) return kDamagedSound;
        stages += static_cast<uint64_t>(std::popcount(cascade | high << 3));
    }
    for (uint64_t s = 0; s < stages; ++s) {
        uint64_t book = 0;
        if (!bits.Read(8, book) || !NamesABook(book, books, true)) return kDamagedSound;
    }
    if (!NamesABook(classBook, books) || books[classBook].dims < 1) return kDamagedSound;
    const Codebook& classes = books[classBook];
    uint64_t mapEntries = 1;
    for (uint64_t d = 0; d < classes.dims; ++d) {
        mapEntries *= partitions;
        if (mapEntries > classes.entries) return kDamagedSound;
    }
    cost.mapValues += mapEntries * classes.dims;
    if (cost.mapValues > static_cast<uint64_t>(kMaxVorbisResidueMapValues))
        return BeyondBound("larger", kMaxVorbisResidueMapValues, "values of residue maps a sound's set-up");
    return "";
}

// A mapping (mapping0_unpack): up to 16 submaps; coupling steps, each of two channels of the stream,
// not one twice; the reserved bits clear; each channel's submap among them; each submap's floor and
// residue among the set-up's.
bool ReadMapping(VorbisBits& bits, uint64_t channels, uint64_t floors, uint64_t residues) {
    uint64_t hasSubmaps = 0, submaps = 0, coupled = 0, reserved = 0;
    if (!bits.Read(1, hasSubmaps) || (hasSubmaps && !bits.Read(4, submaps)) || !bits.Read(1, coupled)) return false;
    ++submaps;
    if (coupled) {
        uint64_t steps = 0;
        if (!bits.Read(8, steps)) return false;
        const int channelBits = BitsOf(channels - 1);
        for (uint64_t s = 0; s <= steps; ++s) {
            uint64_t magnitude = 0, angle = 0;
            if (!bits.Read(channelBits, magnitude) || !bits.Read(channelBits, angle) || magnitude == angle ||
                magnitude >= channels || angle >= channels)
                return false;
        }
    }
    if (!bits.Read(2, reserved) || reserved != 0) return false;
    for (uint64_t c = 0; submaps > 1 && c < channels; ++c) {
        uint64_t submap = 0;
        if (!bits.Read(4, submap) || submap >= submaps) return false;
    }
    for (uint64_t s = 0; s < submaps; ++s) {
        uint64_t floor = 0, residue = 0;
        // A time-domain submap first, unused.
        if (!bits.Skip(8) || !bits.Read(8, floor) || floor >= floors || !bits.Read(8, residue) || residue >= residues)
            return false;
    }
    return true;
}

// The set-up header (_vorbis_unpack_books): its codebooks as ReadCodebook reads them; its time-domain
// transforms, all of type 0; its floors, of type 0 or 1, residues, of type 0, 1 or 2, and mappings, of
// type 0, each read by its own; its modes, each of window type 0 and transform type 0 on one of the
// mappings; then the set bit. Each list holds 1 to 64 (the books 256), a count before it. Taken, it is
// cut after that bit, where libvorbis stops reading.
std::string ReadSetUp(std::string& packet, StreamShape& shape) {
    if (!IsHeader(packet, 5)) return kDamagedSound;
    VorbisBits bits(packet);
    SetUpCost cost;
    std::vector<Codebook> books;
    uint64_t count = 0;
    if (!bits.Read(8, count)) return kDamagedSound;
    for (uint64_t b = 0; b <= count; ++b) {
        const std::string said = ReadCodebook(bits, cost, books.emplace_back());
        if (!said.empty()) return said;
    }
    uint64_t type = 0;
    if (!bits.Read(6, count)) return kDamagedSound;
    for (uint64_t t = 0; t <= count; ++t) {
        if (!bits.Read(16, type) || type != 0) return kDamagedSound;
    }
    uint64_t floors = 0;
    if (!bits.Read(6, floors)) return kDamagedSound;
    for (uint64_t f = 0; f <= floors; ++f) {
        if (!bits.Read(16, type) || type > 1) return kDamagedSound;
        if (!(type == 0 ? ReadFloorZero(bits, books) : ReadFloorOne(bits, books))) return kDamagedSound;
    }
    uint64_t residues = 0;
    if (!bits.Read(6, residues)) return kDamagedSound;
    for (uint64_t r = 0; r <= residues; ++r) {
        if (!bits.Read(16, type) || type > 2) return kDamagedSound;
        const std::string said = ReadResidue(bits, books, cost);
        if (!said.empty()) return said;
    }
    uint64_t mappings = 0;
    if (!bits.Read(6, mappings)) return kDamagedSound;
    for (uint64_t m = 0; m <= mappings; ++m) {
        if (!bits.Read(16, type) || type != 0 || !ReadMapping(bits, shape.channels, floors + 1, residues + 1))
            return kDamagedSound;
    }
    if (!bits.Read(6, count)) return kDamagedSound;
    for (uint64_t m = 0; m <= count; ++m) {
        uint64_t isLong = 0, window = 0, transform = 0, mapping = 0;
        if (!bits.Read(1, isLong) || !bits.Read(16, window) || !bits.Read(16, transform) || !bits.Read(8, mapping) ||
            window != 0 || transform != 0 || mapping > mappings)
            return kDamagedSound;
        shape.longModes.push_back(isLong != 0);
    }
    uint64_t end = 0;
    if (!bits.Read(1, end) || end != 1) return kDamagedSound;
    packet.resize(bits.Used());
    return "";
}

// The frames an audio packet's block spans (vorbis_packet_blocksize), or -1 where it is none: a
// packet whose first bit is set, or of a mode the set-up lacks. Its type and its mode, of 6 bits at
// most (64 modes), are its first byte's.
int64_t BlockSize(uint64_t bytes, unsigned char first, const StreamShape& shape) {
    const int modeBits = BitsOf(shape.longModes.size() - 1);
    if (bytes == 0 || (first & 1) != 0) return -1;
    const uint64_t mode = (first >> 1) & ((1u << modeBits) - 1);
    return mode < shape.longModes.size() ? shape.blockSizes[shape.longModes[mode] ? 1 : 0] : -1;
}

// ---------------------------------------------------------------------------
// The pages of the first link.

// Where a scan stands between two pages, and what it has counted: all a scan going on from there needs.
struct ScanAt {
    uint64_t at = 0;          // where the sync stands in the file
    uint64_t inVain = 0;      // before the last page found
    uint64_t passedOver = 0;  // since the last page found: in vain once another page follows
    uint64_t claims = 0;      // every claim's bytes
    uint64_t claimsAtMark = 0;
    uint64_t claimedTo = 0;  // the end of the furthest claim
};

// The pages of an Ogg file as libogg's sync finds them from its start, as vorbisfile reads it. What
// the sync reads in vain is counted: the bytes each capture pattern that proved no page claimed, which
// it checked the CRC of, and the bytes it passes over between pages but those a claim counted already
// (a damaged page is counted once, at its claim). Bytes passed over count once another page follows
// them: those after the last page vorbisfile never sees, and the sync passes them at the speed of a
// search for a byte. A claim costs a CRC over up to 65 KB wherever it stands, so the scan gives up once
// the claims since the last page of the stream marked pass the allowance: it could tell whether
// another page follows them only by checking each, and the scan stays linear in the file's bytes.
class PageScan {
public:
    PageScan(const TSoundFile& file, const std::atomic<bool>* stop, const ScanAt& from)
        : file_(file), stop_(stop), size_(file.Size()), fed_(from.at), c_(from) {
        ogg_sync_init(&sync_);
    }
    ~PageScan() { ogg_sync_clear(&sync_); }
    PageScan(const PageScan&) = delete;
    PageScan& operator=(const PageScan&) = delete;

    // The next page, and where it starts in the file; false at the end, or once the scan gave up.
    bool Next(ogg_page& page, uint64_t& start) {
        while (!GaveUp()) {
            const long seek = ogg_sync_pageseek(&sync_, &page);
            if (seek > 0) {
                c_.inVain += c_.passedOver;
                c_.passedOver = 0;
                start = c_.at;
                c_.at += static_cast<size_t>(seek);
                return true;
            }
            if (seek < 0) {
                Claim();
                PassOver(static_cast<size_t>(-seek));
                continue;
            }
            if (fed_ == size_) return false;
            TakeSignalWhileLoading();
            // Stopped, the walk ends where it stands.
            if (stop_ && stop_->load(std::memory_order_relaxed)) size_ = fed_;
            if (fed_ == size_) return false;
            const auto chunk = static_cast<size_t>(std::min<uint64_t>(size_ - fed_, 1 << 16));
            const size_t read = file_.ReadAt(fed_, ogg_sync_buffer(&sync_, static_cast<long>(chunk)), chunk);
            ogg_sync_wrote(&sync_, static_cast<long>(read));
            fed_ += read;
            // A file that can no longer be read ends there.
            if (read < chunk) size_ = fed_;
        }
        return false;
    }

    const ScanAt& At() const { return c_; }
    // What was read in vain before the page found last.
    uint64_t InVain() const { return c_.inVain; }
    // The page found last is the stream's: the claims after it are counted from here.
    void MarkStreamPage() { c_.claimsAtMark = c_.claims; }
    bool GaveUp() const { return c_.claims - c_.claimsAtMark > static_cast<uint64_t>(kMaxOggBytesInVain); }

private:
    // What a capture pattern the sync passes over claimed: libogg passes one over only once the whole
    // page it claims is at hand and its CRC is wrong. Nothing where no pattern stands.
    void Claim() {
        unsigned char header[27 + 255];
        const size_t read =
            file_.ReadAt(c_.at, header, static_cast<size_t>(std::min<uint64_t>(sizeof header, size_ - c_.at)));
        if (read < 27 || std::memcmp(header, "OggS", 4) != 0) return;
        uint64_t claim = 27 + uint64_t{header[26]};
        for (size_t i = 0; i < header[26] && 27 + i < read; ++i) claim += header[27 + i];
        c_.claims += claim;
        c_.inVain += claim;
        c_.claimedTo = std::max<uint64_t>(c_.claimedTo, c_.at + claim);
    }
    // Passes `count` bytes over, counting those no claim counted.
    void PassOver(size_t count) {
        const uint64_t to = c_.at + count;
        if (to > c_.claimedTo) c_.passedOver += to - std::max<uint64_t>(c_.at, c_.claimedTo);
        c_.at += count;
    }

    const TSoundFile& file_;
    const std::atomic<bool>* stop_;
    uint64_t size_;
    ogg_sync_state sync_;
    uint64_t fed_;
    ScanAt c_;
};

// A packet of the Vorbis stream, or a hole where pages are missing, as libogg gives it out.
struct VorbisPacket {
    bool hole = false;
    bool bos = false;  // begun by a page that begins the stream
    uint64_t bytes = 0;
    unsigned char first = 0;  // its first byte, where it has one
    std::string whole;        // the identification's and the set-up's bytes
    std::string said;         // what libvorbis says of the comments: nothing where it takes them
};

// The page the set-up header ended on: its number, granule position and end, and what it holds
// after the set-up, as it holds it.
struct SetUpsPage {
    int64_t pageNo = 0;
    int64_t granule = -1;
    bool endsTheStream = false;
    std::string lacing;
    std::string body;
};

// The packets of the Vorbis stream as libogg's ogg_stream_pagein and ogg_stream_packetout make them of
// its pages, told by the pages' lacing values alone: a page out of sequence loses the packet begun and
// leaves a hole, a page going on with a packet none began is passed over up to that packet's end, a
// page of another version is refused. No packet is gathered to learn its length: the identification
// and the set-up are gathered whole, the comments read as they come, and of the audio each packet's
// first byte is kept, which tells its block. Each packet is held to its bound as it grows: a header to
// the pack's, one of the audio to kMaxOggPacketBytes.
class VorbisPackets {
public:
    // Takes a page of the stream; false where a packet runs past its bound, said in `refused`.
    bool Take(const ogg_page& page, std::string& refused) {
        const unsigned char* const header = page.header;
        if (ogg_page_version(&page) > 0) return true;
        const int segments = header[26];
        const unsigned char* body = page.body;
        const int64_t pageNo = ogg_page_pageno(&page);
        bool bos = ogg_page_bos(&page) != 0;
        int s = 0;
        if (pageNo != pageNo_) {
            if (open_) Unbegin();
            if (pageNo_ != -1) ended_.push_back(VorbisPacket{.hole = true});
        }
        if (ogg_page_continued(&page) && !open_) {
            bos = false;
            while (s < segments) {
                const unsigned char length = header[27 + s++];
                body += length;
                if (length < 255) break;
            }
        }
        for (; s < segments; ++s) {
            const unsigned char length = header[27 + s];
            if (!open_) Begin(bos);
            bos = false;
            Add(body, length);
            body += length;
            if (open_->bytes > Bound()) {
                refused = begun_ <= 3 ? PastThePacksBound()
                                      : BeyondBound("larger", kMaxOggPacketBytes, "bytes a packet of an Ogg file");
                return false;
            }
            if (length < 255) End(s + 1);
        }
        pageNo_ = pageNo + 1;
        return true;
    }
    // The next packet or hole out; false where none has ended.
    bool Next(VorbisPacket& packet) {
        if (ended_.empty()) return false;
        packet = std::move(ended_.front());
        ended_.pop_front();
        return true;
    }
    // Where the page last taken holds what follows the set-up, the set-up having ended on it: the
    // segment after its last; -1 on every other page.
    int TakeSetUpEnd() { return std::exchange(setUpEnd_, -1); }

private:
    void Begin(bool bos) {
        open_ = VorbisPacket{.bos = bos};
        ++begun_;
    }
    // The packet begun is lost.
    void Unbegin() {
        open_.reset();
        comments_ = CommentReader();
        --begun_;
    }
    uint64_t Bound() const { return static_cast<uint64_t>(begun_ <= 3 ? kMaxPackMediaBytes : kMaxOggPacketBytes); }
    void Add(const unsigned char* bytes, unsigned char length) {
        if (open_->bytes == 0 && length > 0) open_->first = bytes[0];
        open_->bytes += length;
        if (begun_ == 2) {
            comments_.Take(bytes, length);
        } else if (begun_ <= 3) {
            open_->whole.append(reinterpret_cast<const char*>(bytes), length);
        }
    }
    // The packet ends at the page's segment before `next`.
    void End(int next) {
        if (begun_ == 2) {
            open_->said = comments_.Said(open_->bytes);
            comments_ = CommentReader();
        }
        if (begun_ == 3) setUpEnd_ = next;
        ended_.push_back(std::move(*open_));
        open_.reset();
    }

    int64_t pageNo_ = -1;
    uint64_t begun_ = 0;  // packets begun, the open one among them
    std::optional<VorbisPacket> open_;
    CommentReader comments_;
    std::deque<VorbisPacket> ended_;
    int setUpEnd_ = -1;
};

// Pages of the stream of `serial` holding `lacing` and `body`, numbered up to the last, which is
// `last`'s number, granule position and end: each full but the first, so that the packets the last
// page ends are the page's they were, and two at least where `apart` (the first segment alone on the
// first), so that a reader looking past the first page for more beginnings finds the second.
std::string PagesOf(int serial, const std::string& lacing, const std::string& body, const SetUpsPage& last,
                    bool apart) {
    const size_t pages = std::max<size_t>((lacing.size() + 254) / 255, apart ? 2 : 1);
    std::string out;
    out.reserve(27 * pages + lacing.size() + body.size());
    size_t segment = 0, at = 0;
    for (size_t p = 0; p < pages; ++p) {
        const size_t count = p > 0 ? std::min<size_t>(255, lacing.size() - segment)
                                   : lacing.size() - std::min(lacing.size() - 1, 255 * (pages - 1));
        const bool isLast = p + 1 == pages;
        std::string header = std::string("OggS", 5);
        header += static_cast<char>((segment > 0 && lacing[segment - 1] == '\xff' ? 1 : 0) | (p == 0 ? 2 : 0) |
                                    (isLast && last.endsTheStream ? 4 : 0));
        const auto granule = static_cast<uint64_t>(isLast ? last.granule : 0);
        const auto number = static_cast<uint32_t>(last.pageNo - static_cast<int64_t>(pages - 1 - p));
        for (int i = 0; i < 8; ++i) header += static_cast<char>(granule >> (8 * i));
        for (int i = 0; i < 4; ++i) header += static_cast<char>(static_cast<uint32_t>(serial) >> (8 * i));
        for (int i = 0; i < 4; ++i) header += static_cast<char>(number >> (8 * i));
        header += std::string(4, '\0');
        header += static_cast<char>(count);
        header.append(lacing, segment, count);
        size_t bytes = 0;
        for (size_t i = segment; i < segment + count; ++i) bytes += static_cast<unsigned char>(lacing[i]);
        std::string page = header + body.substr(at, bytes);
        ogg_page made{reinterpret_cast<unsigned char*>(page.data()), static_cast<long>(header.size()),
                      reinterpret_cast<unsigned char*>(page.data()) + header.size(), static_cast<long>(bytes)};
        ogg_page_checksum_set(&made);
        out += page;
        segment += count;
        at += bytes;
    }
    return out;
}

// The Vorbis stream of a link, taken from the link's pages as vorbisfile takes it reading forward.
// Its headers as _fetch_headers takes them: of the beginning pages, the first whose first packet is a
// Vorbis identification header, the pages after it until one of the stream's or one that begins
// nothing, then the stream's pages until its comments and its set-up are out, each read as libvorbis
// unpacks it. Then where its audio starts as _initial_pcmoffset finds it: the granule position of the
// first page after those that has one, less the frames of the packets out before it, and the granule
// position of its last page, whose difference vorbisfile gives as the link's frames. And what of the
// link gives no frame: the stream's packets that are no audio, and the pages that end none of them,
// counted in a row, from one packet of audio to the next (and before the first): what a decoder
// reads through at a time. A stream beside the sound, a video's, adds its pages to every stretch, but
// each packet of audio ends one, whatever the stream's length.
class VorbisStream {
public:
    // Takes the link's next page; false once vorbisfile is to see none of the file, said in `refused`.
    bool Take(ogg_page& page, std::string& refused) {
        const bool taken = TakePage(page, refused);
        if (!IsStream(page) || ogg_page_packets(&page) == 0) ++sinceAFrame_;
        return taken;
    }

    bool IsStream(const ogg_page& page) const { return found_ && ogg_page_serialno(&page) == serial_; }
    bool HeadersRead() const { return step_ == Step::kAudioStart || step_ == Step::kAudio; }

    uint64_t Frames() const { return FramesTo(lastGranule_); }
    // The frames up to a page of the stream at `granule`.
    uint64_t FramesTo(int64_t granule) const {
        // Without a page that gives it, the audio starts at the frames counted, as vorbisfile's does.
        const int64_t start = std::max<int64_t>(step_ == Step::kAudio ? audioStart_ : counted_, 0);
        return static_cast<uint64_t>(std::max<int64_t>(std::max<int64_t>(granule, 0) - start, 0));
    }
    int Serial() const { return serial_; }
    uint64_t AudioPackets() const { return audioPackets_; }
    // The most pages and packets taken in a row that give no frame (kMaxOggPiecesWithoutSound).
    uint64_t WithoutAFrame() const { return std::max(longestWithoutAFrame_, sinceAFrame_); }

    int TakeSetUpEnd() { return packets_.TakeSetUpEnd(); }
    // A copy to go on from, without the headers as read, which their pages hold.
    VorbisStream WithoutHeaders() {
        std::string id = std::exchange(id_, {}), setUp = std::exchange(setUp_, {});
        VorbisStream copy = *this;
        id_ = std::move(id);
        setUp_ = std::move(setUp);
        return copy;
    }
    // Once the headers are read, their pages as vorbisfile is given them (OggLinkStart), the last
    // numbered as `last`, the page the set-up ended on, and holding what it holds after the set-up:
    // the identification alone on the first where the stream's was. The stream keeps none of them.
    std::string TakeHeaderPages(const SetUpsPage& last) {
        // A comment header of a vendor and comments of none, and the set bit.
        const std::string comments = std::string("\x03vorbis", 7) + std::string(8, '\0') + '\x01';
        std::string lacing, body;
        const std::string* const packets[] = {&id_, &comments, &setUp_};
        for (const std::string* packet : packets) {
            for (size_t left = packet->size();; left -= 255) {
                lacing += static_cast<char>(std::min<size_t>(left, 255));
                if (left < 255) break;
            }
            body += *packet;
        }
        lacing += last.lacing;
        body += last.body;
        id_.clear();
        std::string().swap(setUp_);
        return PagesOf(serial_, lacing, body, last, last.pageNo != idPageNo_);
    }

private:
    enum class Step { kBeginnings, kHeaders, kAudioStart, kAudio };

    static bool Refuse(std::string& refused) {
        refused = kDamagedSound;
        return false;
    }

    bool TakePage(ogg_page& page, std::string& refused) {
        const bool ours = IsStream(page);
        if (ours) lastGranule_ = ogg_page_granulepos(&page);
        switch (step_) {
            case Step::kBeginnings:
                if (ours || !ogg_page_bos(&page)) {
                    if (!found_) return Refuse(refused);
                    if (ours && !packets_.Take(page, refused)) return false;
                    step_ = Step::kHeaders;
                    return TakeHeaders(refused);
                }
                return found_ || TakeBeginning(page, refused);
            case Step::kHeaders:
                if (ours) return packets_.Take(page, refused) && TakeHeaders(refused);
                // Of other streams' beginnings among its headers' pages, vorbisfile passes one over and
                // refuses the stream at a second.
                if (ogg_page_bos(&page) && std::exchange(otherBeginning_, true)) return Refuse(refused);
                return true;
            case Step::kAudioStart:
                if (ogg_page_bos(&page)) {
                    audioStart_ = counted_;
                    step_ = Step::kAudio;
                } else if (ours) {
                    if (!packets_.Take(page, refused)) return false;
                    TakeAudio();
                    if (const int64_t granule = ogg_page_granulepos(&page); granule != -1) {
                        audioStart_ = granule - counted_;
                        step_ = Step::kAudio;
                    }
                }
                return true;
            case Step::kAudio:
                if (ours) {
                    if (!packets_.Take(page, refused)) return false;
                    TakeAudio();
                }
                return true;
        }
        return true;
    }

    // A beginning page before the stream is found: the stream, where its first packet is a Vorbis
    // identification header, which must then read.
    bool TakeBeginning(ogg_page& page, std::string& refused) {
        packets_ = VorbisPackets();
        serial_ = ogg_page_serialno(&page);
        VorbisPacket packet;
        if (!packets_.Take(page, refused)) return false;
        found_ = packets_.Next(packet) && packet.bos && IsHeader(packet.whole, 1);
        if (found_ && !ReadIdentification(packet.whole, shape_)) return Refuse(refused);
        if (found_) {
            id_ = std::move(packet.whole);
            idPageNo_ = ogg_page_pageno(&page);
            ++sinceAFrame_;
        }
        return true;
    }

    // The comments and the set-up as they come out; vorbisfile refuses a stream whose headers lack a page.
    bool TakeHeaders(std::string& refused) {
        VorbisPacket packet;
        while (headers_ < 3 && packets_.Next(packet)) {
            if (packet.hole) return Refuse(refused);
            ++sinceAFrame_;
            refused = ++headers_ == 2 ? packet.said : ReadSetUp(packet.whole, shape_);
            if (!refused.empty()) return false;
            if (headers_ == 3) setUp_ = std::move(packet.whole);
        }
        if (headers_ == 3) step_ = Step::kAudioStart;
        return true;
    }

    // The packets out after the headers: a hole, and one that is no audio, give no frame. Up to where
    // the audio starts, each packet of audio counts a quarter of its block and of the one before it.
    void TakeAudio() {
        VorbisPacket packet;
        while (packets_.Next(packet)) {
            const int64_t block = packet.hole ? -1 : BlockSize(packet.bytes, packet.first, shape_);
            if (block < 0) {
                ++sinceAFrame_;
                continue;
            }
            ++audioPackets_;
            longestWithoutAFrame_ = std::max(longestWithoutAFrame_, sinceAFrame_);
            sinceAFrame_ = 0;
            if (step_ != Step::kAudioStart) continue;
            if (lastBlock_ >= 0) counted_ += (lastBlock_ + block) >> 2;
            lastBlock_ = block;
        }
    }

    VorbisPackets packets_;
    int serial_ = 0;
    Step step_ = Step::kBeginnings;
    bool found_ = false;           // its identification header, among the beginning pages
    bool otherBeginning_ = false;  // a beginning page while its headers were taken
    int headers_ = 1;
    StreamShape shape_;
    std::string id_, setUp_;  // the headers as read, until their pages are made
    int64_t idPageNo_ = 0;
    int64_t lastBlock_ = -1;
    int64_t counted_ = 0;
    int64_t audioStart_ = 0;
    int64_t lastGranule_ = -1;
    uint64_t sinceAFrame_ = 0;  // pages and packets that give no frame since the last that did
    uint64_t longestWithoutAFrame_ = 0;
    uint64_t audioPackets_ = 0;
};

}  // namespace

// Where a link's claim of its frames is looked for: the file's last 16 KB, then twice as much each
// time the stream's last page is not in them, as vorbisfile reads back a chunk at a time from its end
// for the last page (an encoder's pages hold 4 to 8 KB). 256 KB hold the last page behind the longest
// page there is three times over; a stream that ends further from the file's end (a video's pages long
// after the sound's), or behind more claims than the walk's allowance, claims nothing.
constexpr uint64_t kClaimChunkBytes = uint64_t{1} << 14;
constexpr uint64_t kClaimSearchBytes = uint64_t{1} << 18;

// Where a walk stands between two pages: all a walk going on from there needs.
struct OggLinkStart::Walked {
    ScanAt scan;
    VorbisStream vorbis;
    bool pastBeginnings = false;
    int64_t streams = 0;
    uint64_t end = 0;
};

int64_t HeldBytes(const OggLinkStart& start) { return 2 * static_cast<int64_t>(start.pages.size()); }

struct OggLinkWalk::State {
    State(const TSoundFile& file, const std::atomic<bool>* stop, const OggLinkStart::Walked& from)
        : file(file), scan(file, stop, from.scan), at(from) {}
    // Ends the walk, saying why where it ends short of the link's end.
    bool Ended(std::string why, bool atABound) {
        ended = true;
        refused = std::move(why);
        boundMet = atABound;
        return false;
    }
    // The set-up ended on `page`, taken last, before its segment `next`: the walk as it stands is
    // what every later walk of the link goes on from, and vorbisfile reads the file from there on,
    // after the headers' own pages, which end with what the page holds after the set-up.
    void AfterTheSetUp(ogg_page& page, int next) {
        const unsigned char* const header = page.header;
        const int segments = header[26];
        long before = 0;
        for (int i = 0; i < next; ++i) before += header[27 + i];
        setUpsPage = SetUpsPage{ogg_page_pageno(&page), ogg_page_granulepos(&page), ogg_page_eos(&page) != 0,
                                std::string(header + 27 + next, header + 27 + segments),
                                std::string(page.body + before, page.body + page.body_len)};
        afterTheSetUp = std::make_shared<OggLinkStart::Walked>(
            OggLinkStart::Walked{scan.At(), at.vorbis.WithoutHeaders(), at.pastBeginnings, at.streams, at.end});
    }
    // The headers read on the page last taken.
    void TakeStart() {
        auto taken = std::make_shared<OggLinkStart>();
        taken->pages = at.vorbis.TakeHeaderPages(*setUpsPage);
        taken->resumeAt = afterTheSetUp->scan.at;
        taken->walked = std::move(afterTheSetUp);
        setUpsPage.reset();
        start = std::move(taken);
    }
    const TSoundFile& file;
    PageScan scan;
    OggLinkStart::Walked at;  // but its scan, the scan's own
    bool ended = false;
    bool boundMet = false;
    std::string refused;
    std::optional<SetUpsPage> setUpsPage;
    std::shared_ptr<const OggLinkStart::Walked> afterTheSetUp;
    std::shared_ptr<const OggLinkStart> start;
};

OggLinkWalk::OggLinkWalk(const TSoundFile& file, const std::atomic<bool>* stop)
    : state_(std::make_unique<State>(file, stop, OggLinkStart::Walked{})) {}

OggLinkWalk::OggLinkWalk(const TSoundFile& file, const OggLinkStart& start, const std::atomic<bool>* stop)
    : state_(std::make_unique<State>(file, stop, *start.walked)) {}

OggLinkWalk::~OggLinkWalk() = default;

bool OggLinkWalk::Step() {
    State& s = *state_;
    if (s.ended) return false;
    ogg_page page;
    for (uint64_t start = 0; s.scan.Next(page, start);) {
        if (ogg_page_bos(&page) == 0) {
            s.at.pastBeginnings = true;
        } else if (s.at.pastBeginnings) {
            return s.Ended("", false);  // a stream beginning after another's pages: the next link of a chain
        } else if (++s.at.streams > kMaxOggStreams) {
            return s.Ended(BeyondBound("more", kMaxOggStreams, "streams side by side an Ogg file"), true);
        }
        const bool headersRead = s.at.vorbis.HeadersRead();
        std::string refused;
        if (!s.at.vorbis.Take(page, refused)) return s.Ended(refused, refused != kDamagedSound);
        const int setUpEnd = s.at.vorbis.TakeSetUpEnd();
        const bool ours = s.at.vorbis.IsStream(page);
        if (ours) {
            s.scan.MarkStreamPage();
            if (s.scan.InVain() > static_cast<uint64_t>(kMaxOggBytesInVain)) {
                return s.Ended(BeyondBound("more", kMaxOggBytesInVain, "bytes that are no page an Ogg file"), true);
            }
            if (s.at.vorbis.WithoutAFrame() > static_cast<uint64_t>(kMaxOggPiecesWithoutSound)) {
                return s.Ended(BeyondBound("more", kMaxOggPiecesWithoutSound,
                                           "pages and packets in a row that give no sound an Ogg file"),
                               true);
            }
            // What vorbisfile reads before this page, which it is given where a packet ends on it: never
            // a part of one the walk has not taken whole.
            if (ogg_page_packets(&page) > 0) s.at.end = start + static_cast<uint64_t>(page.header_len + page.body_len);
        }
        if (setUpEnd >= 0) s.AfterTheSetUp(page, setUpEnd);
        if (!headersRead && s.at.vorbis.HeadersRead() && s.afterTheSetUp) s.TakeStart();
        if (ours) return true;
    }
    if (s.scan.GaveUp())
        return s.Ended(BeyondBound("more", kMaxOggBytesInVain, "bytes that are no page an Ogg file"), true);
    return s.Ended(s.at.vorbis.HeadersRead() ? "" : kDamagedSound, false);
}

uint64_t OggLinkWalk::EndPast(uint64_t offset) {
    while (state_->at.end <= offset && Step()) {
    }
    return state_->at.end;
}

uint64_t OggLinkWalk::End() const { return state_->at.end; }
const std::string& OggLinkWalk::Refused() const { return state_->refused; }
bool OggLinkWalk::BoundMet() const { return state_->boundMet; }
std::shared_ptr<const OggLinkStart> OggLinkWalk::Start() const { return state_->start; }
bool OggLinkWalk::MayGiveAFrame() const { return state_->at.vorbis.AudioPackets() >= 2; }
uint64_t OggLinkWalk::Frames() const { return state_->at.vorbis.Frames(); }

uint64_t OggLinkWalk::ClaimedFrames() const {
    const TSoundFile& file = state_->file;
    const uint64_t size = file.Size();
    const uint64_t most = std::min(kClaimSearchBytes, size);
    std::string later;  // the end's bytes read already, after those the stretch adds
    for (uint64_t length = std::min(kClaimChunkBytes, most);; length = std::min(2 * length, most)) {
        // The pages as libogg's sync finds them from the stretch's start, as vorbisfile finds them from
        // a chunk's: the last of the stream's is its claim.
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        char* const buffer = ogg_sync_buffer(&sync, static_cast<long>(length));
        const size_t more = static_cast<size_t>(length) - later.size();
        const size_t read = buffer ? file.ReadAt(size - length, buffer, more) : 0;
        if (read == more) {
            std::memcpy(buffer + more, later.data(), later.size());
            ogg_sync_wrote(&sync, static_cast<long>(length));
        }
        // A capture pattern that proves no page costs a CRC over what it claims, as the walk's do: the
        // search gives up past the allowance, claiming nothing.
        const auto* const bytes = reinterpret_cast<const unsigned char*>(buffer);
        std::optional<int64_t> granule;
        uint64_t claims = 0;
        ogg_page page;
        for (long seek, at = 0;
             claims <= static_cast<uint64_t>(kMaxOggBytesInVain) && (seek = ogg_sync_pageseek(&sync, &page)) != 0;
             at += std::abs(seek)) {
            if (seek > 0 && ogg_page_serialno(&page) == state_->at.vorbis.Serial())
                granule = ogg_page_granulepos(&page);
            const auto left = static_cast<size_t>(length - static_cast<uint64_t>(at));
            if (seek > 0 || left < 27 || std::memcmp(bytes + at, "OggS", 4) != 0) continue;
            const unsigned char* const header = bytes + at;
            claims += 27 + uint64_t{header[26]};
            for (size_t i = 0; i < header[26] && 27 + i < left; ++i) claims += header[27 + i];
        }
        if (read == more && !granule && claims <= static_cast<uint64_t>(kMaxOggBytesInVain) && length < most)
            later.assign(buffer, static_cast<size_t>(length));
        ogg_sync_clear(&sync);
        // A file cut short since it was opened has lost its last page.
        if (read < more || claims > static_cast<uint64_t>(kMaxOggBytesInVain)) return 0;
        if (granule) return state_->at.vorbis.FramesTo(*granule);
        if (length == most) return 0;
    }
}

OggFirstLink ReadOggFirstLink(const TSoundFile& file) {
    OggLinkWalk walk(file);
    while (walk.Step()) {
    }
    if (!walk.Refused().empty()) return OggFirstLink{0, 0, walk.Refused(), nullptr};
    return OggFirstLink{walk.End(), walk.Frames(), "", walk.Start()};
}
