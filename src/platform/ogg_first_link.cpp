// The reading of an Ogg Vorbis file ahead of vorbisfile: the pages of its first link, its Vorbis
// stream's set-up header, and the codebooks there, each held to what the decoder may unpack.
#include "platform/ogg_first_link.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/data_bounds.h"
#include "platform/loading.h"

namespace {

// ---------------------------------------------------------------------------
// The codebooks of a set-up header.

// Bits as Vorbis packs them: each value from its low bit up, each byte from its low bit. A read
// past the packet's end fails, as libogg's does.
class VorbisBits {
public:
    VorbisBits(const std::string& bytes, size_t fromByte) : bytes_(bytes), bit_(fromByte * 8) {}

    bool Read(int count, uint64_t& value) {
        if (bit_ + static_cast<size_t>(count) > bytes_.size() * 8) return false;
        value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            value |= static_cast<uint64_t>((static_cast<unsigned char>(bytes_[bit_ / 8]) >> (bit_ % 8)) & 1) << i;
        }
        return true;
    }
    bool Skip(uint64_t count) {
        if (count > bytes_.size() * 8 - bit_) return false;
        bit_ += static_cast<size_t>(count);
        return true;
    }
    // The bytes after the one the next bit is in, as libvorbis counts what is left before it reads
    // a list: a byte begun counts as read.
    uint64_t BytesLeft() const { return bytes_.size() - (bit_ + 7) / 8; }

private:
    const std::string& bytes_;
    size_t bit_;
};

// How many bits a value takes (libvorbis's ov_ilog).
int BitsOf(uint64_t v) {
    int bits = 0;
    for (; v; v >>= 1) ++bits;
    return bits;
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

// What a set-up header's codebooks ask of the decoder.
struct CodebookCost {
    uint64_t entries = 0;  // a byte each, and a codeword each
    uint64_t values = 0;   // of the books with a lookup, a float for each dimension of each entry
};

enum class Codebooks { kRead, kBeyond, kDamaged };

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

// One codebook, read as libvorbis 1.3.7 reads it (vorbis_staticbook_unpack), with every check that
// makes: the sync pattern; dimensions and entries that take at most 24 bits together, which lets a
// book of no dimensions have 2^24-1 entries; the lengths as ReadLengths reads them; a lookup of
// type 0, 1 or 2 only, and its values within what is left. What the book asks is added to `cost`
// before its lists are read, which may stop there.
Codebooks ReadCodebook(VorbisBits& bits, CodebookCost& cost) {
    uint64_t sync = 0, dims = 0, entries = 0;
    if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dims) || !bits.Read(24, entries) ||
        BitsOf(dims) + BitsOf(entries) > 24)
        return Codebooks::kDamaged;
    cost.entries += entries;
    if (cost.entries > static_cast<uint64_t>(kMaxVorbisCodebookEntries)) return Codebooks::kBeyond;
    if (!ReadLengths(bits, entries)) return Codebooks::kDamaged;

    uint64_t lookup = 0;
    if (!bits.Read(4, lookup) || lookup > 2) return Codebooks::kDamaged;
    if (lookup == 0) return Codebooks::kRead;
    // The least value and the step, 32 bits each, the bits of a value, whether they add up.
    uint64_t valueBits = 0;
    if (!bits.Skip(64) || !bits.Read(4, valueBits) || !bits.Skip(1)) return Codebooks::kDamaged;
    ++valueBits;
    cost.values += entries * dims;
    if (cost.values > static_cast<uint64_t>(kMaxVorbisCodebookValues)) return Codebooks::kBeyond;
    const uint64_t stored = lookup == 1 ? LookupOneValues(entries, dims) : entries * dims;
    if ((stored * valueBits + 7) / 8 > bits.BytesLeft() || !bits.Skip(stored * valueBits)) return Codebooks::kDamaged;
    return Codebooks::kRead;
}

// The codebooks of a Vorbis set-up header, as many as its count says, as far as they stay within the
// bounds. The decoder unpacks every book before it reads the rest of the header, which it unpacks into
// structures of a fixed size, at most 64 of each kind (floors, residues, mappings, modes), so the walk
// stops at the last book: a rest the decoder cannot read, it refuses as it opens the stream, having
// unpacked only books within the bounds, and that refusal is said as damaged too.
Codebooks ReadCodebooks(const std::string& setup, CodebookCost& cost) {
    if (setup.size() < 7 || setup.compare(0, 7, "\x05vorbis") != 0) return Codebooks::kDamaged;
    VorbisBits bits(setup, 7);
    uint64_t books = 0;
    if (!bits.Read(8, books)) return Codebooks::kDamaged;
    for (uint64_t b = 0; b <= books; ++b) {
        const Codebooks book = ReadCodebook(bits, cost);
        if (book != Codebooks::kRead) return book;
    }
    return Codebooks::kRead;
}

// ---------------------------------------------------------------------------
// The pages of the first link.

// The pages of an Ogg file as libogg's sync finds them from its start, as vorbisfile reads it. What
// the sync reads in vain is counted: the bytes it passes over between pages, and the bytes each
// capture pattern that proved no page claimed, which it checked the CRC of. Bytes after the last page
// that hold no capture pattern are passed over at the speed of a search for a byte, and vorbisfile
// never sees them; a claim costs a CRC over up to 65 KB wherever it stands, so the scan stops once
// the claims pass the allowance, which keeps it linear in the file's bytes.
class PageScan {
public:
    explicit PageScan(const std::string& bytes) : bytes_(bytes) { ogg_sync_init(&sync_); }
    ~PageScan() { ogg_sync_clear(&sync_); }
    PageScan(const PageScan&) = delete;
    PageScan& operator=(const PageScan&) = delete;

    // The next page, and where it starts in the file; false at the end, or once more than the
    // allowance was read in vain.
    bool Next(ogg_page& page, size_t& start) {
        while (!TooMuchInVain()) {
            const long seek = ogg_sync_pageseek(&sync_, &page);
            if (seek > 0) {
                inVain_ += passedOver_;
                passedOver_ = 0;
                start = at_;
                at_ += static_cast<size_t>(seek);
                return !TooMuchInVain();
            }
            if (seek < 0) {
                inVain_ += ClaimAt(at_);
                passedOver_ += static_cast<size_t>(-seek);
                at_ += static_cast<size_t>(-seek);
                continue;
            }
            if (fed_ == bytes_.size()) return false;
            TakeSignalWhileLoading();
            const size_t chunk = std::min<size_t>(bytes_.size() - fed_, 1 << 16);
            std::memcpy(ogg_sync_buffer(&sync_, static_cast<long>(chunk)), bytes_.data() + fed_, chunk);
            ogg_sync_wrote(&sync_, static_cast<long>(chunk));
            fed_ += chunk;
        }
        return false;
    }

    bool TooMuchInVain() const { return inVain_ > static_cast<uint64_t>(kMaxOggBytesInVain); }

private:
    // What a capture pattern the sync passed over at `at` claimed: libogg passes one over only once
    // the whole page it claims is at hand and its CRC is wrong. Nothing where no pattern stands.
    uint64_t ClaimAt(size_t at) const {
        if (bytes_.compare(at, 4, "OggS") != 0 || at + 27 > bytes_.size()) return 0;
        const auto* header = reinterpret_cast<const unsigned char*>(bytes_.data() + at);
        uint64_t claim = 27 + uint64_t{header[26]};
        for (int i = 0; i < header[26] && at + 27 + i < bytes_.size(); ++i) claim += header[27 + i];
        return claim;
    }

    const std::string& bytes_;
    ogg_sync_state sync_;
    size_t fed_ = 0;
    size_t at_ = 0;            // where the sync stands in the file
    uint64_t inVain_ = 0;      // passed over before the last page found, and every claim
    uint64_t passedOver_ = 0;  // since the last page found: in vain once another page follows
};

// The Vorbis stream of a link and its set-up header, taken from the link's pages as vorbisfile takes
// them (_fetch_headers): of the beginning pages, the first whose first packet is a Vorbis
// identification header; then that stream's second and third packets, the comments and the set-up.
class VorbisHeaders {
public:
    VorbisHeaders() { ogg_stream_init(&stream_, 0); }
    ~VorbisHeaders() { ogg_stream_clear(&stream_); }
    VorbisHeaders(const VorbisHeaders&) = delete;
    VorbisHeaders& operator=(const VorbisHeaders&) = delete;

    void Take(ogg_page& page) {
        if (!found_) {
            if (ogg_page_bos(&page) == 0) return;
            ogg_stream_reset_serialno(&stream_, ogg_page_serialno(&page));
            ogg_stream_pagein(&stream_, &page);
            ogg_packet packet;
            found_ = ogg_stream_packetout(&stream_, &packet) > 0 && IsIdentification(packet);
            packets_ = found_ ? 1 : 0;
            return;
        }
        if (packets_ == 3 || ogg_page_serialno(&page) != stream_.serialno) return;
        ogg_stream_pagein(&stream_, &page);
        ogg_packet packet;
        for (int out; packets_ < 3 && (out = ogg_stream_packetout(&stream_, &packet)) != 0;) {
            // vorbisfile refuses a stream whose headers lack a page.
            if (out < 0) {
                lost_ = true;
                return;
            }
            if (++packets_ == 3) setup_.assign(reinterpret_cast<const char*>(packet.packet), packet.bytes);
        }
    }

    bool IsStream(ogg_page& page) const { return found_ && ogg_page_serialno(&page) == stream_.serialno; }
    bool HaveSetUp() const { return packets_ == 3 && !lost_; }
    const std::string& SetUp() const { return setup_; }

private:
    static bool IsIdentification(const ogg_packet& packet) {
        return packet.b_o_s && packet.bytes >= 7 && std::memcmp(packet.packet, "\x01vorbis", 7) == 0;
    }

    ogg_stream_state stream_;
    bool found_ = false;
    bool lost_ = false;
    int packets_ = 0;
    std::string setup_;
};

std::string SaidOfCodebooks(const CodebookCost& cost) {
    return cost.entries > static_cast<uint64_t>(kMaxVorbisCodebookEntries)
               ? BeyondBound("larger", kMaxVorbisCodebookEntries, "codebook entries a sound's set-up")
               : BeyondBound("larger", kMaxVorbisCodebookValues, "codebook values a sound's set-up");
}

}  // namespace

OggFirstLink ReadOggFirstLink(const std::string& bytes) {
    OggFirstLink link;
    PageScan scan(bytes);
    VorbisHeaders headers;
    bool pastBeginnings = false;
    bool setUpRead = false;
    ogg_page page;
    for (size_t start = 0; scan.Next(page, start);) {
        if (ogg_page_bos(&page) == 0) {
            pastBeginnings = true;
        } else if (pastBeginnings) {
            break;  // a stream beginning after another's pages: the next link of a chain
        }
        headers.Take(page);
        if (headers.IsStream(page)) link.end = start + static_cast<size_t>(page.header_len + page.body_len);
        if (headers.HaveSetUp() && !setUpRead) {
            setUpRead = true;
            CodebookCost cost;
            switch (ReadCodebooks(headers.SetUp(), cost)) {
                case Codebooks::kRead:
                    break;
                case Codebooks::kBeyond:
                    return {0, SaidOfCodebooks(cost)};
                case Codebooks::kDamaged:
                    return {0, kDamagedSound};
            }
        }
    }
    if (scan.TooMuchInVain()) return {0, BeyondBound("more", kMaxOggBytesInVain, "bytes that are no page an Ogg file")};
    if (!setUpRead) return {0, kDamagedSound};
    return link;
}
