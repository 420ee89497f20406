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
    explicit VorbisBits(const ogg_packet& packet)
        : bytes_(packet.packet), size_(static_cast<size_t>(packet.bytes)), bit_(7 * 8) {}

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
    // A length or a count libvorbis reads into an int: 2^31 and more read as negative, refused.
    bool ReadSigned32(uint64_t& value) { return Read(32, value) && value <= INT32_MAX; }
    // The bytes after the one the next bit is in, as libvorbis counts what is left before it reads
    // a list: a byte begun counts as read.
    uint64_t BytesLeft() const { return size_ - (bit_ + 7) / 8; }
    uint64_t Size() const { return size_; }

private:
    const unsigned char* bytes_;
    size_t size_;
    size_t bit_;
};

// Whether the packet is the header of `type` (1, 3 or 5) libvorbis takes in that place.
bool IsHeader(const ogg_packet& packet, unsigned char type) {
    return packet.bytes >= 7 && packet.packet[0] == type && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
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
// then the set bit.
bool ReadIdentification(const ogg_packet& packet, StreamShape& shape) {
    if (!IsHeader(packet, 1)) return false;
    VorbisBits bits(packet);
    uint64_t version = 0, rate = 0, shortBits = 0, longBits = 0, end = 0;
    // Then the three bit rates, 32 bits each.
    if (!bits.Read(32, version) || !bits.Read(8, shape.channels) || !bits.Read(32, rate) || !bits.Skip(96) ||
        !bits.Read(4, shortBits) || !bits.Read(4, longBits) || !bits.Read(1, end))
        return false;
    shape.blockSizes[0] = int64_t{1} << shortBits;
    shape.blockSizes[1] = int64_t{1} << longBits;
    return version == 0 && shape.channels >= 1 && rate >= 1 && shape.blockSizes[0] >= 64 &&
           shape.blockSizes[1] >= shape.blockSizes[0] && shape.blockSizes[1] <= 8192 && end == 1;
}

// The comment header (_vorbis_unpack_comment): the vendor's length, within the packet less 8 bytes,
// and its text; the count of comments, within a quarter of what is left; each comment's length,
// within what is left, and its text; then the set bit. The count is held to kMaxVorbisComments.
std::string ReadComments(const ogg_packet& packet) {
    if (!IsHeader(packet, 3)) return kDamagedSound;
    VorbisBits bits(packet);
    uint64_t vendor = 0, comments = 0;
    if (!bits.ReadSigned32(vendor) || vendor + 8 > bits.Size() || !bits.Skip(vendor * 8) ||
        !bits.ReadSigned32(comments) || comments > bits.BytesLeft() / 4)
        return kDamagedSound;
    if (comments > static_cast<uint64_t>(kMaxVorbisComments))
        return BeyondBound("more", kMaxVorbisComments, "comments a sound's comment header");
    for (uint64_t c = 0; c < comments; ++c) {
        uint64_t length = 0;
        if (!bits.ReadSigned32(length) || length > bits.BytesLeft() || !bits.Skip(length * 8)) return kDamagedSound;
    }
    uint64_t end = 0;
    return bits.Read(1, end) && end == 1 ? "" : kDamagedSound;
}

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
// mappings; then the set bit. Each list holds 1 to 64 (the books 256), a count before it.
std::string ReadSetUp(const ogg_packet& packet, StreamShape& shape) {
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
    return bits.Read(1, end) && end == 1 ? "" : kDamagedSound;
}

// The frames an audio packet's block spans (vorbis_packet_blocksize), or -1 where it is none: a
// packet whose first bit is set, or of a mode the set-up lacks.
int64_t BlockSize(const ogg_packet& packet, const StreamShape& shape) {
    const size_t size = static_cast<size_t>(packet.bytes);
    const int modeBits = BitsOf(shape.longModes.size() - 1);
    if (size == 0 || (packet.packet[0] & 1) != 0 || 1 + static_cast<size_t>(modeBits) > size * 8) return -1;
    uint64_t mode = 0;
    for (int i = 0; i < modeBits; ++i)
        mode |= static_cast<uint64_t>((packet.packet[(1 + i) / 8] >> ((1 + i) % 8)) & 1) << i;
    return mode < shape.longModes.size() ? shape.blockSizes[shape.longModes[mode] ? 1 : 0] : -1;
}

// ---------------------------------------------------------------------------
// The pages of the first link.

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
    PageScan(const TSoundFile& file, const std::atomic<bool>* stop) : file_(file), stop_(stop), size_(file.Size()) {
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
                inVain_ += passedOver_;
                passedOver_ = 0;
                start = at_;
                at_ += static_cast<size_t>(seek);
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

    // What was read in vain before the page found last.
    uint64_t InVain() const { return inVain_; }
    // The page found last is the stream's: the claims after it are counted from here.
    void MarkStreamPage() { claimsAtMark_ = claims_; }
    bool GaveUp() const { return claims_ - claimsAtMark_ > static_cast<uint64_t>(kMaxOggBytesInVain); }

private:
    // What a capture pattern the sync passes over claimed: libogg passes one over only once the whole
    // page it claims is at hand and its CRC is wrong. Nothing where no pattern stands.
    void Claim() {
        unsigned char header[27 + 255];
        const size_t read =
            file_.ReadAt(at_, header, static_cast<size_t>(std::min<uint64_t>(sizeof header, size_ - at_)));
        if (read < 27 || std::memcmp(header, "OggS", 4) != 0) return;
        uint64_t claim = 27 + uint64_t{header[26]};
        for (size_t i = 0; i < header[26] && 27 + i < read; ++i) claim += header[27 + i];
        claims_ += claim;
        inVain_ += claim;
        claimedTo_ = std::max<uint64_t>(claimedTo_, at_ + claim);
    }
    // Passes `count` bytes over, counting those no claim counted.
    void PassOver(size_t count) {
        const uint64_t to = at_ + count;
        if (to > claimedTo_) passedOver_ += to - std::max<uint64_t>(at_, claimedTo_);
        at_ += count;
    }

    const TSoundFile& file_;
    const std::atomic<bool>* stop_;
    uint64_t size_;
    ogg_sync_state sync_;
    uint64_t fed_ = 0;
    uint64_t at_ = 0;          // where the sync stands in the file
    uint64_t inVain_ = 0;      // before the last page found
    uint64_t passedOver_ = 0;  // since the last page found: in vain once another page follows
    uint64_t claims_ = 0;      // every claim's bytes
    uint64_t claimsAtMark_ = 0;
    uint64_t claimedTo_ = 0;  // the end of the furthest claim
};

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
    VorbisStream() { ogg_stream_init(&stream_, 0); }
    ~VorbisStream() { ogg_stream_clear(&stream_); }
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    // Takes the link's next page; false once vorbisfile is to see none of the file, said in `refused`.
    bool Take(ogg_page& page, std::string& refused) {
        const bool taken = TakePage(page, refused);
        if (!IsStream(page) || ogg_page_packets(&page) == 0) ++sinceAFrame_;
        return taken;
    }

    bool IsStream(ogg_page& page) const { return found_ && ogg_page_serialno(&page) == stream_.serialno; }
    bool HeadersRead() const { return step_ == Step::kAudioStart || step_ == Step::kAudio; }

    uint64_t Frames() const { return FramesTo(lastGranule_); }
    // The frames up to a page of the stream at `granule`.
    uint64_t FramesTo(int64_t granule) const {
        // Without a page that gives it, the audio starts at the frames counted, as vorbisfile's does.
        const int64_t start = std::max<int64_t>(step_ == Step::kAudio ? audioStart_ : counted_, 0);
        return static_cast<uint64_t>(std::max<int64_t>(std::max<int64_t>(granule, 0) - start, 0));
    }
    int Serial() const { return stream_.serialno; }
    uint64_t AudioPackets() const { return audioPackets_; }
    // The most pages and packets taken in a row that give no frame (kMaxOggPiecesWithoutSound).
    uint64_t WithoutAFrame() const { return std::max(longestWithoutAFrame_, sinceAFrame_); }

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
                    if (ours) ogg_stream_pagein(&stream_, &page);
                    step_ = Step::kHeaders;
                    return TakeHeaders(refused);
                }
                if (!found_) {
                    ogg_stream_reset_serialno(&stream_, ogg_page_serialno(&page));
                    ogg_stream_pagein(&stream_, &page);
                    ogg_packet packet;
                    found_ = ogg_stream_packetout(&stream_, &packet) > 0 && packet.b_o_s && IsHeader(packet, 1);
                    if (found_ && !ReadIdentification(packet, shape_)) return Refuse(refused);
                    if (found_) ++sinceAFrame_;
                }
                return true;
            case Step::kHeaders:
                if (ours) {
                    ogg_stream_pagein(&stream_, &page);
                    return TakeHeaders(refused);
                }
                // Of other streams' beginnings among its headers' pages, vorbisfile passes one over and
                // refuses the stream at a second.
                if (ogg_page_bos(&page) && std::exchange(otherBeginning_, true)) return Refuse(refused);
                return true;
            case Step::kAudioStart:
                if (ogg_page_bos(&page)) {
                    audioStart_ = counted_;
                    step_ = Step::kAudio;
                } else if (ours) {
                    ogg_stream_pagein(&stream_, &page);
                    TakeAudio();
                    if (const int64_t granule = ogg_page_granulepos(&page); granule != -1) {
                        audioStart_ = granule - counted_;
                        step_ = Step::kAudio;
                    }
                }
                return true;
            case Step::kAudio:
                if (ours) {
                    ogg_stream_pagein(&stream_, &page);
                    TakeAudio();
                }
                return true;
        }
        return true;
    }

    // The comments and the set-up as they come out; vorbisfile refuses a stream whose headers lack a page.
    bool TakeHeaders(std::string& refused) {
        ogg_packet packet;
        for (int out; headers_ < 3 && (out = ogg_stream_packetout(&stream_, &packet)) != 0;) {
            if (out < 0) return Refuse(refused);
            ++sinceAFrame_;
            refused = ++headers_ == 2 ? ReadComments(packet) : ReadSetUp(packet, shape_);
            if (!refused.empty()) return false;
        }
        if (headers_ == 3) step_ = Step::kAudioStart;
        return true;
    }

    // The packets out after the headers: a hole, and one that is no audio, give no frame. Up to where
    // the audio starts, each packet of audio counts a quarter of its block and of the one before it.
    void TakeAudio() {
        ogg_packet packet;
        for (int out; (out = ogg_stream_packetout(&stream_, &packet)) != 0;) {
            const int64_t block = out > 0 ? BlockSize(packet, shape_) : -1;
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

    ogg_stream_state stream_;
    Step step_ = Step::kBeginnings;
    bool found_ = false;           // its identification header, among the beginning pages
    bool otherBeginning_ = false;  // a beginning page while its headers were taken
    int headers_ = 1;
    StreamShape shape_;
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

struct OggLinkWalk::State {
    State(const TSoundFile& file, const std::atomic<bool>* stop) : file(file), scan(file, stop) {}
    // Ends the walk, saying why where it ends short of the link's end.
    bool Ended(std::string why, bool atABound) {
        ended = true;
        refused = std::move(why);
        boundMet = atABound;
        return false;
    }
    const TSoundFile& file;
    PageScan scan;
    VorbisStream vorbis;
    bool pastBeginnings = false;
    int64_t streams = 0;
    uint64_t end = 0;
    bool ended = false;
    bool boundMet = false;
    std::string refused;
};

OggLinkWalk::OggLinkWalk(const TSoundFile& file, const std::atomic<bool>* stop)
    : state_(std::make_unique<State>(file, stop)) {}

OggLinkWalk::~OggLinkWalk() = default;

bool OggLinkWalk::Step() {
    State& s = *state_;
    if (s.ended) return false;
    ogg_page page;
    for (uint64_t start = 0; s.scan.Next(page, start);) {
        if (ogg_page_bos(&page) == 0) {
            s.pastBeginnings = true;
        } else if (s.pastBeginnings) {
            return s.Ended("", false);  // a stream beginning after another's pages: the next link of a chain
        } else if (++s.streams > kMaxOggStreams) {
            return s.Ended(BeyondBound("more", kMaxOggStreams, "streams side by side an Ogg file"), true);
        }
        std::string refused;
        if (!s.vorbis.Take(page, refused)) return s.Ended(refused, refused != kDamagedSound);
        if (!s.vorbis.IsStream(page)) continue;
        s.scan.MarkStreamPage();
        if (s.scan.InVain() > static_cast<uint64_t>(kMaxOggBytesInVain)) {
            return s.Ended(BeyondBound("more", kMaxOggBytesInVain, "bytes that are no page an Ogg file"), true);
        }
        if (s.vorbis.WithoutAFrame() > static_cast<uint64_t>(kMaxOggPiecesWithoutSound)) {
            return s.Ended(BeyondBound("more", kMaxOggPiecesWithoutSound,
                                       "pages and packets in a row that give no sound an Ogg file"),
                           true);
        }
        // What vorbisfile reads before this page, which it is given.
        s.end = start + static_cast<uint64_t>(page.header_len + page.body_len);
        return true;
    }
    if (s.scan.GaveUp())
        return s.Ended(BeyondBound("more", kMaxOggBytesInVain, "bytes that are no page an Ogg file"), true);
    return s.Ended(s.vorbis.HeadersRead() ? "" : kDamagedSound, false);
}

uint64_t OggLinkWalk::EndPast(uint64_t offset) {
    while (state_->end <= offset && Step()) {
    }
    return state_->end;
}

uint64_t OggLinkWalk::End() const { return state_->end; }
const std::string& OggLinkWalk::Refused() const { return state_->refused; }
bool OggLinkWalk::BoundMet() const { return state_->boundMet; }
uint64_t OggLinkWalk::AudioPackets() const { return state_->vorbis.AudioPackets(); }
uint64_t OggLinkWalk::Frames() const { return state_->vorbis.Frames(); }

uint64_t OggLinkWalk::ClaimedFrames() const {
    const TSoundFile& file = state_->file;
    const uint64_t size = file.Size();
    for (uint64_t chunk = kClaimChunkBytes;; chunk *= 2) {
        const uint64_t length = std::min({chunk, kClaimSearchBytes, size});
        // The pages as libogg's sync finds them from the stretch's start, as vorbisfile finds them from
        // a chunk's: the last of the stream's is its claim.
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        char* const buffer = ogg_sync_buffer(&sync, static_cast<long>(length));
        const size_t read = buffer ? file.ReadAt(size - length, buffer, static_cast<size_t>(length)) : 0;
        ogg_sync_wrote(&sync, static_cast<long>(read));
        // A capture pattern that proves no page costs a CRC over what it claims, as the walk's do: the
        // search gives up past the allowance, claiming nothing.
        const auto* const bytes = reinterpret_cast<const unsigned char*>(buffer);
        std::optional<int64_t> granule;
        uint64_t claims = 0;
        ogg_page page;
        for (long seek, at = 0;
             claims <= static_cast<uint64_t>(kMaxOggBytesInVain) && (seek = ogg_sync_pageseek(&sync, &page)) != 0;
             at += std::abs(seek)) {
            if (seek > 0 && ogg_page_serialno(&page) == state_->vorbis.Serial()) granule = ogg_page_granulepos(&page);
            const auto left = static_cast<size_t>(read - static_cast<size_t>(at));
            if (seek > 0 || left < 27 || std::memcmp(bytes + at, "OggS", 4) != 0) continue;
            const unsigned char* const header = bytes + at;
            claims += 27 + uint64_t{header[26]};
            for (size_t i = 0; i < header[26] && 27 + i < left; ++i) claims += header[27 + i];
        }
        ogg_sync_clear(&sync);
        // A file cut short since it was opened has lost its last page.
        if (read < length || claims > static_cast<uint64_t>(kMaxOggBytesInVain)) return 0;
        if (granule) return state_->vorbis.FramesTo(*granule);
        if (length == size || length == kClaimSearchBytes) return 0;
    }
}

OggFirstLink ReadOggFirstLink(const TSoundFile& file) {
    OggLinkWalk walk(file);
    while (walk.Step()) {
    }
    if (!walk.Refused().empty()) return OggFirstLink{0, 0, walk.Refused()};
    return OggFirstLink{walk.End(), walk.Frames(), "", walk.AudioPackets()};
}
