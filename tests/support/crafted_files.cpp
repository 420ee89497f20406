// Files that claim far more than they hold, made in memory for the tests and benchmarks of the
// data folder's bounds.
#include "support/crafted_files.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace crafted {
namespace {

// Compresses `pixels`, `components` bytes a pixel row after row (or, where they hold one row, that
// row throughout), with libjpeg's defaults for `space` and then `settings`; `scans`, where given,
// is told how many scans were written.
std::string Compress(int width, int height, int components, J_COLOR_SPACE space, const std::vector<uint8_t>& pixels,
                     const std::function<void(jpeg_compress_struct&)>& settings, int* scans = nullptr) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    settings(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * components;
    const bool oneRow = pixels.size() == stride;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + (oneRow ? 0 : cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    if (scans) *scans = cinfo.num_scans;
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

std::string CompressGrey(int width, int height, const std::vector<uint8_t>& pixels) {
    return Compress(width, height, 1, JCS_GRAYSCALE, pixels, [](jpeg_compress_struct& cinfo) {
        cinfo.optimize_coding = TRUE;
        cinfo.write_JFIF_header = FALSE;
        jpeg_set_quality(&cinfo, 90, TRUE);
    });
}

void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// What `z` writes of `size` bytes at `in` deflated, then flushed as `flush` asks.
std::string Deflate(z_stream& z, const Bytef* in, size_t size, int flush) {
    constexpr size_t kStep = 4096;
    std::string out;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    do {
        const size_t at = out.size();
        out.resize(at + kStep);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = static_cast<uInt>(kStep);
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
    } while (z.avail_out == 0);
    return out;
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    PutBigEndian(out, static_cast<uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An encoded second of mono silence: its three headers, and its audio packets with their block sizes.
struct EncodedSilence {
    std::vector<std::string> headers;
    std::vector<std::string> packets;
    std::vector<long> blockSizes;
};

ogg_packet PacketOf(const std::string& bytes) {
    ogg_packet p{};
    p.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    p.bytes = static_cast<long>(bytes.size());
    return p;
}

// Encodes `seconds` of `channels` at `rate`, each sample `sample(channel, frame)`, in tenths of a
// second: its three headers, then each audio packet, handed to `take` as they come.
void EncodeSeconds(int seconds, int channels, int rate, float quality, const std::function<float(int, int)>& sample,
                   const std::function<void(ogg_packet&)>& take) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    for (ogg_packet* p : {&header, &comments, &code}) take(*p);
    const int step = rate / 10;
    for (int written = 0; written <= rate * seconds; written += step) {
        if (written == rate * seconds) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, step);
            for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < step; ++i) buffer[c][i] = sample(c, written + i);
            }
            vorbis_analysis_wrote(&vd, step);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet p;
            while (vorbis_bitrate_flushpacket(&vd, &p)) take(p);
        }
    }
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
}

void EncodeASecond(int channels, int rate, float quality, const std::function<float(int, int)>& sample,
                   const std::function<void(ogg_packet&)>& take) {
    EncodeSeconds(1, channels, rate, quality, sample, take);
}

// A second encoded, its packets and the block size of each.
EncodedSilence EncodeASecondOf(int channels, int rate, float quality, const std::function<float(int, int)>& sample) {
    EncodedSilence silence;
    EncodeASecond(channels, rate, quality, sample, [&](ogg_packet& p) {
        std::vector<std::string>& into = silence.headers.size() < 3 ? silence.headers : silence.packets;
        into.emplace_back(reinterpret_cast<const char*>(p.packet), static_cast<size_t>(p.bytes));
    });
    // The block size of each packet, as a decoder tells it from the setup header.
    vorbis_info decoder;
    vorbis_info_init(&decoder);
    vorbis_comment dc;
    vorbis_comment_init(&dc);
    for (size_t i = 0; i < silence.headers.size(); ++i) {
        ogg_packet p = PacketOf(silence.headers[i]);
        p.b_o_s = i == 0;
        if (vorbis_synthesis_headerin(&decoder, &dc, &p) != 0) throw std::runtime_error("headerin");
    }
    for (const std::string& packet : silence.packets) {
        ogg_packet p = PacketOf(packet);
        silence.blockSizes.push_back(vorbis_packet_blocksize(&decoder, &p));
    }
    vorbis_comment_clear(&dc);
    vorbis_info_clear(&decoder);
    return silence;
}

EncodedSilence EncodeASecondOfSilence() {
    return EncodeASecondOf(1, 44100, 0.4f, [](int, int) { return 0.0f; });
}

void TakePages(ogg_stream_state& os, std::string& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
}

const EncodedSilence& Silence() {
    static const EncodedSilence silence = EncodeASecondOfSilence();
    return silence;
}

// The Ogg stream of these header packets alone, its last page the stream's end.
std::string OggOfHeaders(const std::vector<std::string>& headers) {
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    std::string out;
    for (size_t i = 0; i < headers.size(); ++i) {
        ogg_packet p = PacketOf(headers[i]);
        p.b_o_s = i == 0;
        p.e_o_s = i + 1 == headers.size();
        p.packetno = static_cast<ogg_int64_t>(i);
        ogg_stream_packetin(&os, &p);
    }
    TakePages(os, out, true);
    ogg_stream_clear(&os);
    return out;
}

std::string LittleEndian(uint32_t value, int bytes);
void SetChecksum(std::string& ogg, size_t at, size_t length);

// Puts `packet` on pages of its own of the stream `os` makes, after those it holds (each of 255
// segments of 255 bytes but the last, which ends the packet at `granule`), a page at a time into
// `out`, given to `take` a megabyte at a time.
void PutLongPacket(ogg_stream_state& os, const LongPacket& packet, int64_t granule, std::string& out,
                   const std::function<void(std::string&)>& take) {
    TakePages(os, out, true);
    const uint64_t segments = packet.bytes / 255 + 1;
    const uint64_t tailAt = packet.bytes - packet.tail.size();
    for (uint64_t s = 0, at = 0; s < segments; s += 255) {
        const uint64_t count = std::min<uint64_t>(255, segments - s);
        const bool last = s + count == segments;
        std::string lacing(count, '\xff');
        if (last) lacing.back() = static_cast<char>(packet.bytes % 255);
        const uint64_t length = last ? packet.bytes - at : 255 * count;
        std::string body(length, 'p');
        for (uint64_t i = at; i < std::min<uint64_t>(at + length, packet.head.size()); ++i)
            body[i - at] = packet.head[i];
        for (uint64_t i = std::max(at, tailAt); i < at + length; ++i) body[i - at] = packet.tail[i - tailAt];
        const auto position = static_cast<uint64_t>(last ? granule : -1);
        std::string page("OggS\0", 5);
        page += static_cast<char>(s > 0 ? 1 : 0);
        page += LittleEndian(static_cast<uint32_t>(position), 4) +
                LittleEndian(static_cast<uint32_t>(position >> 32), 4) +
                LittleEndian(static_cast<uint32_t>(os.serialno), 4) +
                LittleEndian(static_cast<uint32_t>(os.pageno++), 4) + LittleEndian(0, 4);
        page += static_cast<char>(count);
        page += lacing;
        const size_t start = out.size();
        out += page + body;
        SetChecksum(out, start, out.size() - start);
        if (out.size() >= 1 << 20) take(out);
        at += length;
    }
    ++os.packetno;
}

// A logical stream of `frames` frames of silence with the serial number and headers given, its last
// page claiming `claimedFrames`: one silent packet from the encoded second's middle, between two of its
// size, follows itself for ever.
// The stream of `headers`, then the encoded second's packets up to its middle one, a long block among
// long ones, repeated until the frames are there; `among` them; its pages given to `take` as they come.
void WriteRepeated(const EncodedSilence& silence, int serial, const std::vector<std::string>& headers, int64_t frames,
                   int64_t claimedFrames, const std::function<void(std::string&)>& take,
                   const AmongTheNoise& among = {}) {
    std::string out;
    size_t middle = silence.packets.size() / 2;
    while (silence.blockSizes[middle] != silence.blockSizes[middle - 1] ||
           silence.blockSizes[middle] != silence.blockSizes[middle + 1])
        ++middle;
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    for (size_t i = 0; i < headers.size(); ++i) {
        ogg_packet p = PacketOf(headers[i]);
        p.b_o_s = i == 0;
        p.packetno = static_cast<ogg_int64_t>(i);
        if (i == 1 && among.comments) {
            PutLongPacket(os, *among.comments, 0, out, take);
            continue;
        }
        if (i == 2 && among.setUpBytes > 0) {
            PutLongPacket(os, {headers[i], among.setUpBytes, ""}, 0, out, take);
            continue;
        }
        ogg_stream_packetin(&os, &p);
    }
    TakePages(os, out, true);
    // The encoded start up to the middle packet, then that packet until the frames are there: a
    // packet gives a quarter of its block and of the one before it.
    int64_t decoded = 0;
    ogg_int64_t packetNo = 3;
    long previous = 0;
    bool packetPut = !among.packet;
    for (size_t k = 0; decoded < frames; ++k) {
        const size_t i = std::min(k, middle);
        if (previous) decoded += previous / 4 + silence.blockSizes[i] / 4;
        previous = silence.blockSizes[i];
        if (!packetPut && decoded >= among.packetAfter) {
            PutLongPacket(os, *among.packet, -1, out, take);
            packetPut = true;
            ++packetNo;
        }
        ogg_packet p = PacketOf(silence.packets[i]);
        p.packetno = packetNo++;
        p.e_o_s = decoded >= frames;
        p.granulepos = p.e_o_s ? claimedFrames : std::min<int64_t>(decoded, claimedFrames);
        ogg_stream_packetin(&os, &p);
        TakePages(os, out, false);
        if (out.size() >= 1 << 20) take(out);
    }
    TakePages(os, out, true);
    take(out);
    ogg_stream_clear(&os);
}

void AppendSilence(std::string& out, int serial, const std::vector<std::string>& headers, int64_t frames,
                   int64_t claimedFrames) {
    WriteRepeated(Silence(), serial, headers, frames, claimedFrames, [&](std::string& pages) {
        out += pages;
        pages.clear();
    });
}

// Bits packed as Vorbis packs them: each value from its low bit up, filling each byte from its low bit.
struct BitWriter {
    std::string bytes;
    int used = 8;  // bits of the last byte taken
    void Put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 8) bytes += '\0', used = 0;
            if ((value >> i) & 1) bytes.back() = static_cast<char>(bytes.back() | (1 << used));
            ++used;
        }
    }
};

std::string LittleEndian(uint32_t value, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xff);
    return s;
}

uint32_t ReadLe32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The offset of the frame header (SOF0, SOF1 or SOF2) of a JPEG libjpeg wrote: its marker, its
// length, the precision, then the height and the width.
size_t FrameHeaderAt(const std::string& bytes) {
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xff && marker >= 0xc0 && marker <= 0xc2) return i;
    }
    throw std::runtime_error("no frame header");
}

std::string SmallGreyJpeg() { return CompressGrey(8, 8, std::vector<uint8_t>(64, 128)); }

// Each page of the Ogg file: where it starts, and its length.
std::vector<std::pair<size_t, size_t>> PagesOf(const std::string& ogg) {
    std::vector<std::pair<size_t, size_t>> pages;
    for (size_t at = 0; at + 27 <= ogg.size();) {
        const auto* header = reinterpret_cast<const unsigned char*>(ogg.data() + at);
        size_t length = 27 + header[26];
        for (int i = 0; i < header[26]; ++i) length += header[27 + i];
        pages.emplace_back(at, length);
        at += length;
    }
    return pages;
}

// The checksum of the page at `at`, of that length, set for what it holds now.
void SetChecksum(std::string& ogg, size_t at, size_t length) {
    ogg_page page{};
    page.header = reinterpret_cast<unsigned char*>(ogg.data() + at);
    page.header_len = 27 + page.header[26];
    page.body = page.header + page.header_len;
    page.body_len = static_cast<long>(length) - page.header_len;
    ogg_page_checksum_set(&page);
}

}  // namespace

std::string JpegClaiming(int width, int height) {
    std::string bytes = SmallGreyJpeg();
    const size_t i = FrameHeaderAt(bytes);
    bytes[i + 5] = static_cast<char>(height >> 8), bytes[i + 6] = static_cast<char>(height & 0xff);
    bytes[i + 7] = static_cast<char>(width >> 8), bytes[i + 8] = static_cast<char>(width & 0xff);
    return bytes;
}

std::string NoisyJpeg(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    std::mt19937 random(7);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
    return CompressGrey(width, height, pixels);
}

std::string BlackPng(int width, int height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits of grey, not interlaced
    PutChunk(png, "IHDR", header);
    // Each row a filter byte and its pixels, all zero, deflated as they go.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::vector<Bytef> row(static_cast<size_t>(width) + 1, 0);
    std::string data;
    for (int y = 0; y < height; ++y) data += Deflate(z, row.data(), row.size(), Z_NO_FLUSH);
    data += Deflate(z, nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    PutChunk(png, "IDAT", data);
    PutChunk(png, "IEND", "");
    return png;
}

std::string OggOfSilence(int64_t frames, int64_t claimedFrames) {
    std::string out;
    AppendSilence(out, 1, Silence().headers, frames, claimedFrames < 0 ? frames : claimedFrames);
    return out;
}

LongPacket CoverComments(uint64_t bytes) {
    const uint64_t comment = bytes - 7 - 4 - 4 - 4 - 1;
    return {std::string("\x03vorbis", 7) + LittleEndian(0, 4) + LittleEndian(1, 4) +
                LittleEndian(static_cast<uint32_t>(comment), 4) + "METADATA_BLOCK_PICTURE=",
            bytes, "\x01"};
}

LongPacket PacketOfNothing(uint64_t bytes, bool audio) { return {audio ? std::string(1, '\0') : "\x01", bytes, ""}; }

namespace {

// Noise at the highest quality, its pages given to `take` as they come.
void TakeOggOfNoise(int channels, int rate, int64_t frames, const AmongTheNoise& among,
                    const std::function<void(std::string&)>& take) {
    std::minstd_rand noise(7);
    const EncodedSilence encoded = EncodeASecondOf(
        channels, rate, 1.0f, [&](int, int) { return static_cast<float>(noise() % 65536) / 65536.0f - 0.5f; });
    WriteRepeated(encoded, 1, encoded.headers, frames, frames, take, among);
}

}  // namespace

void WriteOggOfNoise(const std::string& path, int channels, int rate, int64_t frames, const AmongTheNoise& among) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    TakeOggOfNoise(channels, rate, frames, among, [&](std::string& pages) {
        file << pages;
        pages.clear();
    });
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

std::string OggOfNoiseWith(int64_t frames, const AmongTheNoise& among) {
    std::string out;
    TakeOggOfNoise(2, 44100, frames, among, [&](std::string& pages) {
        out += pages;
        pages.clear();
    });
    return out;
}

std::string WithVorbisRate(std::string ogg, uint32_t rate) {
    // The first page holds the identification header alone: its type, "vorbis", the version and
    // the channels, then the rate.
    const size_t headerLength = 27 + static_cast<unsigned char>(ogg.at(26));
    for (int i = 0; i < 4; ++i) ogg.at(headerLength + 12 + i) = static_cast<char>((rate >> (8 * i)) & 0xff);
    SetChecksum(ogg, 0, PagesOf(ogg).at(0).second);
    return ogg;
}

std::string ChainedOggOfSilence(int links, int64_t framesPerLink) {
    std::string link;
    AppendSilence(link, 1, Silence().headers, framesPerLink, framesPerLink);
    // The one link's pages again and again, each time with a serial number of its own.
    std::string out;
    out.reserve(link.size() * static_cast<size_t>(links));
    const std::vector<std::pair<size_t, size_t>> pages = PagesOf(link);
    for (int serial = 1; serial <= links; ++serial) {
        const size_t start = out.size();
        out += link;
        for (const auto& [at, length] : pages) {
            for (int i = 0; i < 4; ++i) out[start + at + 14 + i] = static_cast<char>((serial >> (8 * i)) & 0xff);
            SetChecksum(out, start + at, length);
        }
    }
    return out;
}

std::string OggWithHugeCodebooks(int books) {
    BitWriter setup;
    for (const char c : std::string("\x05vorbis", 7)) setup.Put(static_cast<unsigned char>(c), 8);
    setup.Put(static_cast<uint32_t>(books - 1), 8);
    const uint32_t entries = (1u << 23) - 1;
    for (int i = 0; i < books; ++i) {
        setup.Put(0x564342, 24);  // the sync pattern
        setup.Put(1, 16);         // dimensions
        setup.Put(entries, 24);
        setup.Put(1, 1);  // ordered: a length, then how many entries have it
        setup.Put(23 - 1, 5);
        setup.Put(entries, 23);  // all of them, in as many bits as the entries take
        setup.Put(0, 4);         // no lookup
    }
    std::vector<std::string> headers = Silence().headers;
    headers[2] = setup.bytes;
    return OggOfHeaders(headers);
}

std::string WavOfSilence(int64_t frames, uint32_t rate, WavCoding coding) {
    if (coding == WavCoding::kPcm16) {
        const uint32_t data = static_cast<uint32_t>(frames * 2);
        std::string wav = "RIFF" + LittleEndian(36 + data, 4) + "WAVEfmt " + LittleEndian(16, 4);
        // Integer PCM, mono, its rate, two bytes a frame, 16 bits.
        wav += LittleEndian(1, 2) + LittleEndian(1, 2) + LittleEndian(rate, 4) + LittleEndian(rate * 2, 4) +
               LittleEndian(2, 2) + LittleEndian(16, 2);
        wav += "data" + LittleEndian(data, 4);
        wav.append(data, '\0');
        return wav;
    }
    // As SoX writes them: a-law's silence a byte a frame; IMA ADPCM's, zeros, in blocks of 256 bytes of
    // 505 frames (a header of the first and 252 bytes of two frames each), its fact chunk the frames.
    const bool alaw = coding == WavCoding::kALaw;
    const int64_t blocks = (frames + 504) / 505;
    std::string fmt = LittleEndian(alaw ? 6 : 0x11, 2) + LittleEndian(1, 2) + LittleEndian(rate, 4);
    fmt += alaw ? LittleEndian(rate, 4) + LittleEndian(1, 2) + LittleEndian(8, 2) + LittleEndian(0, 2)
                : LittleEndian(rate * 256 / 505, 4) + LittleEndian(256, 2) + LittleEndian(4, 2) + LittleEndian(2, 2) +
                      LittleEndian(505, 2);
    const std::string data =
        alaw ? std::string(static_cast<size_t>(frames), '\xd5') : std::string(static_cast<size_t>(blocks) * 256, '\0');
    const std::string chunks = "fmt " + LittleEndian(static_cast<uint32_t>(fmt.size()), 4) + fmt + "fact" +
                               LittleEndian(4, 4) + LittleEndian(static_cast<uint32_t>(frames), 4) + "data" +
                               LittleEndian(static_cast<uint32_t>(data.size()), 4) + data +
                               std::string(data.size() & 1, '\0');
    return "RIFF" + LittleEndian(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// ---------------------------------------------------------------------------
// Progressive scans, CMYK inks and a tall glyph.

namespace {

// The offset of the first marker at or after `from` in a JPEG written by libjpeg, whose data stuffs
// every 0xff with a 0x00; with a `code`, the first of that code.
size_t FindMarker(const std::string& bytes, size_t from, int code = -1) {
    for (size_t i = from; i + 1 < bytes.size(); ++i) {
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        const bool marker = next != 0x00 && next != 0xff && (next < 0xd0 || next > 0xd7);
        if (static_cast<unsigned char>(bytes[i]) == 0xff && marker && (code < 0 || next == code)) return i;
    }
    throw std::runtime_error("no marker");
}

uint32_t BigEndianAt(const std::string& bytes, size_t at, int size) {
    uint32_t v = 0;
    for (int k = 0; k < size; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

// The table's offset in a TrueType font.
size_t TableAt(const std::string& font, const char* tag) {
    const uint32_t tables = BigEndianAt(font, 4, 2);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * static_cast<size_t>(i);
        if (font.compare(entry, 4, tag) == 0) return BigEndianAt(font, entry + 8, 4);
    }
    throw std::runtime_error(std::string("no table ") + tag);
}

}  // namespace

std::string WithUnitsPerEm(std::string font, int unitsPerEm) {
    const size_t head = TableAt(font, "head");
    font[head + 18] = static_cast<char>(unitsPerEm >> 8);
    font[head + 19] = static_cast<char>(unitsPerEm & 0xff);
    return font;
}

std::string JpegOfScans(int side, int scans) {
    int written = 0;
    std::string bytes = Compress(
        side, side, 1, JCS_GRAYSCALE, std::vector<uint8_t>(static_cast<size_t>(side), 128),
        [](jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); }, &written);
    // libjpeg's script for grey opens with the DC scan, then the first AC scan: that one, with the
    // Huffman table written before it, follows itself.
    const auto dataAfter = [&](size_t sos) { return sos + 2 + BigEndianAt(bytes, sos + 2, 2); };
    const size_t start = FindMarker(bytes, dataAfter(FindMarker(bytes, 2, 0xda)));
    const size_t end = FindMarker(bytes, dataAfter(FindMarker(bytes, start, 0xda)));
    const std::string scan = bytes.substr(start, end - start);
    std::string repeats;
    for (int i = written; i < scans; ++i) repeats += scan;
    return bytes.insert(end, repeats);
}

std::string CmykJpeg(int width, int height, const std::vector<uint8_t>& inks) {
    // Stored as CMYK, with Adobe's marker.
    return Compress(width, height, 4, JCS_CMYK, inks,
                    [](jpeg_compress_struct& cinfo) { jpeg_set_quality(&cinfo, 100, TRUE); });
}

std::string WithATallGlyph(std::string font) {
    const size_t glyf = TableAt(font, "glyf");
    const size_t loca = TableAt(font, "loca");
    const bool longOffsets = BigEndianAt(font, TableAt(font, "head") + 50, 2) == 1;
    const uint32_t glyphs = BigEndianAt(font, TableAt(font, "maxp") + 4, 2);
    for (uint32_t g = 1; g < glyphs; ++g) {
        const auto offset = [&](uint32_t i) {
            return longOffsets ? BigEndianAt(font, loca + 4 * i, 4) : 2 * BigEndianAt(font, loca + 2 * i, 2);
        };
        if (offset(g) == offset(g + 1)) continue;  // drawn by nothing
        const size_t at = glyf + offset(g);
        const auto contours = static_cast<int16_t>(BigEndianAt(font, at, 2));
        if (contours <= 0) continue;  // made of other glyphs
        const size_t ends = at + 10;
        const uint32_t points = BigEndianAt(font, ends + 2 * (contours - 1), 2) + 1;
        const size_t instructions = ends + 2 * contours;
        size_t p = instructions + 2 + BigEndianAt(font, instructions, 2);
        // The flags, a byte a point, a flag with bit 3 repeated as often as the byte after it says.
        std::vector<uint8_t> flags;
        while (flags.size() < points) {
            const auto flag = static_cast<uint8_t>(font[p++]);
            int count = 1;
            if (flag & 8) count += static_cast<uint8_t>(font[p++]);
            flags.insert(flags.end(), count, flag);
        }
        // Past the x steps (bit 1: a byte; else bit 4: none; else two bytes) to the y steps, where
        // the first two-byte step after the first point becomes 30000.
        for (const uint8_t flag : flags) p += (flag & 2) ? 1 : (flag & 16) ? 0 : 2;
        for (uint32_t i = 0; i < points; ++i) {
            const uint8_t flag = flags[i];
            if (i > 0 && !(flag & 4) && !(flag & 32)) {
                font[p] = static_cast<char>(30000 >> 8);
                font[p + 1] = static_cast<char>(30000 & 0xff);
                return font;
            }
            p += (flag & 4) ? 1 : (flag & 32) ? 0 : 2;
        }
    }
    throw std::runtime_error("no glyph with a two-byte step");
}

// ---------------------------------------------------------------------------
// PNGs whose text or image data inflate far past their picture, and JPEGs of kinds libjpeg does
// not decode.

namespace {

constexpr size_t kZeroBlock = size_t{8} << 20;

uLong AdlerOf(const Bytef* bytes, size_t size) {
    return adler32(adler32(0, nullptr, 0), bytes, static_cast<uInt>(size));
}

// The picture's rows as its image data holds them before they are deflated: each a filter byte of
// none, then its pixels; an interlaced picture's in the seven passes of Adam7, each a grid of its own.
std::string RowsOf(const GreyPicture& picture) {
    std::vector<uint8_t> pixels(static_cast<size_t>(picture.width) * picture.height, 0);
    std::mt19937 random(11);
    if (picture.noise) {
        for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
    }
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes = picture.interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    std::string rows;
    for (const Pass& pass : passes) {
        if (pass.x0 >= picture.width) continue;  // a pass with no columns has no rows either
        for (int y = pass.y0; y < picture.height; y += pass.dy) {
            rows += '\0';
            for (int x = pass.x0; x < picture.width; x += pass.dx) {
                rows += static_cast<char>(pixels[static_cast<size_t>(y) * picture.width + x]);
            }
        }
    }
    return rows;
}

}  // namespace

// Ogg Vorbis set-up headers of any shape, and bytes that are no page.

namespace {

// The bits a value up to `v` takes.
int BitsFor(uint32_t v) {
    int bits = 0;
    for (; v; v >>= 1) ++bits;
    return bits;
}

void PutCodebook(BitWriter& w, const Codebook& book) {
    w.Put(0x564342, 24);
    w.Put(book.dims, 16);
    w.Put(book.entries, 24);
    const int length = std::max(1, BitsFor(book.entries > 0 ? book.entries - 1 : 0));
    if (book.lengths == Codebook::kOrdered && !book.runs.empty()) {
        w.Put(1, 1);
        w.Put(static_cast<uint32_t>(book.firstLength - 1), 5);
        uint32_t at = 0;
        for (const uint32_t run : book.runs) {
            w.Put(run, BitsFor(book.entries - at));
            at += run;
        }
    } else if (book.lengths == Codebook::kOrdered) {
        w.Put(1, 1);
        w.Put(static_cast<uint32_t>(length - 1), 5);
        if (book.entries > 0) w.Put(book.entries, BitsFor(book.entries));  // all of them at that length
    } else {
        const bool sparse = book.lengths == Codebook::kSparse;
        w.Put(0, 1);
        w.Put(sparse ? 1 : 0, 1);
        for (uint32_t e = 0; e < book.entries; ++e) {
            const bool used = !sparse || e % 2 == 0;
            if (sparse) w.Put(used ? 1 : 0, 1);
            if (used) w.Put(static_cast<uint32_t>(length - 1), 5);
        }
    }
    w.Put(static_cast<uint32_t>(book.lookup), 4);
    if (book.lookup == 0) return;
    w.Put(0, 32);  // the least value
    w.Put(0, 32);  // the step
    w.Put(static_cast<uint32_t>(book.valueBits - 1), 4);
    w.Put(0, 1);
    // The first type stores the values of one dimension: as many as the greatest whole number whose
    // power to the dimensions stays within the entries; the second one for each dimension of each entry.
    uint64_t stored = uint64_t{book.entries} * book.dims;
    if (book.lookup == 1) {
        stored = 0;
        const auto power = [&](uint64_t r) {
            uint64_t p = 1;
            for (uint32_t d = 0; d < book.dims && p <= book.entries; ++d) p *= r;
            return p;
        };
        while (book.dims > 0 && power(stored + 1) <= book.entries) ++stored;
    }
    for (uint64_t i = 0; i < stored; ++i) w.Put(0, book.valueBits);
}

}  // namespace

std::string WithTextChunks(const std::string& png, const char* type, int count) {
    if (png.compare(12, 4, "IHDR") != 0) throw std::runtime_error("no header");
    // Its keyword; for iTXt the compression flag, then the method and no language or translation;
    // for zTXt the method alone; then the text deflated.
    std::string data = std::string("Comment") + '\0';
    data += std::strcmp(type, "iTXt") == 0 ? std::string("\x01\0\0\0", 4) : std::string(1, '\0');
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::vector<Bytef> zeros(kZeroBlock, 0);
    data += Deflate(z, zeros.data(), zeros.size(), Z_FINISH);
    deflateEnd(&z);
    std::string chunk;
    PutChunk(chunk, type, data);
    std::string chunks;
    chunks.reserve(chunk.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) chunks += chunk;
    // After the signature and the header's chunk of 13 bytes.
    return std::string(png).insert(8 + 12 + 13, chunks);
}

std::string PngOfZerosAfterItsRows(int64_t zeros, const GreyPicture& picture) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(picture.width));
    PutBigEndian(header, static_cast<uint32_t>(picture.height));
    header += std::string("\x08\x00\x00\x00", 4);  // 8 bits of grey
    header += static_cast<char>(picture.interlaced ? 1 : 0);
    PutChunk(png, "IHDR", header);
    // Each part flushed whole, so that a block of zeros deflated after a flush deflates alike again.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::string rows = RowsOf(picture);
    const auto* rowBytes = reinterpret_cast<const Bytef*>(rows.data());
    PutChunk(png, "IDAT", Deflate(z, rowBytes, rows.size(), Z_FULL_FLUSH));
    uLong adler = AdlerOf(rowBytes, rows.size());
    const std::vector<Bytef> block(kZeroBlock, 0);
    const int64_t blocks = zeros / static_cast<int64_t>(kZeroBlock);
    if (blocks > 0) {
        const std::string once = Deflate(z, block.data(), block.size(), Z_FULL_FLUSH);
        if (blocks > 1 && Deflate(z, block.data(), block.size(), Z_FULL_FLUSH) != once) {
            throw std::runtime_error("a block deflated otherwise again");
        }
        const uLong blockAdler = AdlerOf(block.data(), block.size());
        for (int64_t i = 0; i < blocks; ++i) {
            PutChunk(png, "IDAT", once);
            adler = adler32_combine(adler, blockAdler, static_cast<z_off_t>(kZeroBlock));
        }
    }
    // The stream's end, its checksum that of every byte the chunks hold, not of what was deflated.
    std::string end = Deflate(z, nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    end.resize(end.size() - 4);
    PutBigEndian(end, static_cast<uint32_t>(adler));
    PutChunk(png, "IDAT", end);
    PutChunk(png, "IEND", "");
    return png;
}

std::string JpegOfFrame(int marker, int precision) {
    std::string bytes = SmallGreyJpeg();
    const size_t at = FrameHeaderAt(bytes);
    bytes[at + 1] = static_cast<char>(marker);
    bytes[at + 4] = static_cast<char>(precision);
    return bytes;
}

namespace {

void PutFloor(BitWriter& w, const Floor& floor) {
    w.Put(static_cast<uint32_t>(floor.type), 16);
    if (floor.type == 0) {
        w.Put(static_cast<uint32_t>(floor.order), 8);
        w.Put(static_cast<uint32_t>(floor.rate), 16);
        w.Put(static_cast<uint32_t>(floor.barkMap), 16);
        w.Put(6, 6), w.Put(100, 8);  // the amplitude's bits and its decibels
        w.Put(static_cast<uint32_t>(floor.books.size() - 1), 4);
        for (const int book : floor.books) w.Put(static_cast<uint32_t>(book), 8);
        return;
    }
    // Any other type is written as the second's.
    w.Put(static_cast<uint32_t>(floor.partitionClasses.size()), 5);
    for (const int c : floor.partitionClasses) w.Put(static_cast<uint32_t>(c), 4);
    for (const Floor::Class& c : floor.classes) {
        w.Put(static_cast<uint32_t>(c.dims - 1), 3);
        w.Put(static_cast<uint32_t>(c.subclassBits), 2);
        if (c.subclassBits > 0) w.Put(static_cast<uint32_t>(c.master), 8);
        for (const int book : c.books) w.Put(static_cast<uint32_t>(book + 1), 8);
    }
    w.Put(0, 2);  // the multiplier, 1
    w.Put(static_cast<uint32_t>(floor.rangeBits), 4);
    for (const int post : floor.posts) w.Put(static_cast<uint32_t>(post), floor.rangeBits);
}

void PutResidue(BitWriter& w, const Residue& residue) {
    w.Put(static_cast<uint32_t>(residue.type), 16);
    w.Put(0, 24), w.Put(0, 24), w.Put(0, 24);  // its begin, end and partition's size
    w.Put(static_cast<uint32_t>(residue.partitions - 1), 6);
    w.Put(static_cast<uint32_t>(residue.classBook), 8);
    for (size_t p = 0; p < static_cast<size_t>(residue.partitions); ++p) {
        const auto cascade = static_cast<uint32_t>(p < residue.cascades.size() ? residue.cascades[p] : 0);
        w.Put(cascade & 7, 3);
        w.Put(cascade > 7 ? 1 : 0, 1);
        if (cascade > 7) w.Put(cascade >> 3, 5);
    }
    for (const int book : residue.stageBooks) w.Put(static_cast<uint32_t>(book), 8);
}

void PutMapping(BitWriter& w, const Mapping& mapping, int channels) {
    w.Put(static_cast<uint32_t>(mapping.type), 16);
    const bool submaps = mapping.submaps.size() > 1;
    w.Put(submaps ? 1 : 0, 1);
    if (submaps) w.Put(static_cast<uint32_t>(mapping.submaps.size() - 1), 4);
    w.Put(mapping.coupling.empty() ? 0 : 1, 1);
    if (!mapping.coupling.empty()) {
        w.Put(static_cast<uint32_t>(mapping.coupling.size() - 1), 8);
        const int bits = BitsFor(static_cast<uint32_t>(channels - 1));
        for (const auto& [magnitude, angle] : mapping.coupling) {
            w.Put(static_cast<uint32_t>(magnitude), bits);
            w.Put(static_cast<uint32_t>(angle), bits);
        }
    }
    w.Put(static_cast<uint32_t>(mapping.reserved), 2);
    if (submaps) {
        for (const int submap : mapping.channelSubmaps) w.Put(static_cast<uint32_t>(submap), 4);
    }
    for (const auto& [floor, residue] : mapping.submaps) {
        w.Put(0, 8);  // a time-domain submap, unused
        w.Put(static_cast<uint32_t>(floor), 8);
        w.Put(static_cast<uint32_t>(residue), 8);
    }
}

// The set-up header of `setUp`, its count of books saying `countPast` more than it holds.
std::string SetUpHeader(const SetUp& setUp, int channels, int countPast) {
    BitWriter w;
    for (const char c : std::string("\x05vorbis", 7)) w.Put(static_cast<unsigned char>(c), 8);
    w.Put(static_cast<uint32_t>(setUp.books.size() - 1 + static_cast<size_t>(countPast)), 8);
    for (const Codebook& book : setUp.books) PutCodebook(w, book);
    w.Put(static_cast<uint32_t>(setUp.timeTypes.size() - 1), 6);
    for (const int type : setUp.timeTypes) w.Put(static_cast<uint32_t>(type), 16);
    w.Put(static_cast<uint32_t>(setUp.floors.size() - 1), 6);
    for (const Floor& floor : setUp.floors) PutFloor(w, floor);
    w.Put(static_cast<uint32_t>(setUp.residues.size() - 1), 6);
    for (const Residue& residue : setUp.residues) PutResidue(w, residue);
    w.Put(static_cast<uint32_t>(setUp.mappings.size() - 1), 6);
    for (const Mapping& mapping : setUp.mappings) PutMapping(w, mapping, channels);
    w.Put(static_cast<uint32_t>(setUp.modes.size() - 1), 6);
    for (const Mode& mode : setUp.modes) {
        w.Put(static_cast<uint32_t>(mode.isLong), 1);
        w.Put(static_cast<uint32_t>(mode.window), 16);
        w.Put(static_cast<uint32_t>(mode.transform), 16);
        w.Put(static_cast<uint32_t>(mode.mapping), 8);
    }
    w.Put(setUp.endBit ? 1 : 0, 1);
    return w.bytes;
}

// The silence's headers with `channels` in its identification header, and those given in place of
// its others.
std::string HeadersOfSilence(int channels, const std::string& comments, const std::string& setUp) {
    std::vector<std::string> headers = Silence().headers;
    headers[0][11] = static_cast<char>(channels);
    if (!comments.empty()) headers[1] = comments;
    if (!setUp.empty()) headers[2] = setUp;
    return OggOfHeaders(headers);
}

// Where the audio pages of the Ogg file start: the headers' pages are those of granule position 0.
size_t AudioStart(const std::string& ogg) {
    for (const auto& [at, length] : PagesOf(ogg)) {
        ogg_page page{};
        page.header = reinterpret_cast<unsigned char*>(const_cast<char*>(ogg.data() + at));
        if (ogg_page_granulepos(&page) != 0) return at;
    }
    return ogg.size();
}

// The first page of a stream of `serial`, not its beginning, at granule position 0, whose body is
// `body`: a packet, which goes on past the page where the body fills it.
std::string PageOf(uint32_t serial, const std::string& body) {
    if (body.size() > 255 * 255) throw std::runtime_error("a page's body too long");
    std::string page("OggS\0\0", 6);
    page += LittleEndian(0, 4) + LittleEndian(0, 4) + LittleEndian(serial, 4) + LittleEndian(0, 4) + LittleEndian(0, 4);
    const size_t segments = std::min<size_t>(body.size() / 255 + 1, 255);
    page += static_cast<char>(segments);
    for (size_t s = 0, left = body.size(); s < segments; ++s, left -= std::min<size_t>(left, 255)) {
        page += static_cast<char>(std::min<size_t>(left, 255));
    }
    page += body;
    SetChecksum(page, 0, page.size());
    return page;
}

}  // namespace

std::string OggWithCodebooks(const std::vector<Codebook>& books, int countPast) {
    SetUp setUp;
    setUp.books = books;
    setUp.books.push_back(Codebook{});
    setUp.residues[0].classBook = static_cast<int>(books.size());
    return HeadersOfSilence(1, "", SetUpHeader(setUp, 1, countPast));
}

std::string OggWithSetUp(const SetUp& setUp, int channels, size_t cutBytes) {
    const std::string header = SetUpHeader(setUp, channels, 0);
    return HeadersOfSilence(channels, "", header.substr(0, header.size() - cutBytes));
}

std::string FollowedByAudio(const std::string& headers, const std::string& ogg) {
    return headers + ogg.substr(AudioStart(ogg));
}

std::string OggWithHugeResidueMaps(int residues) {
    SetUp setUp;
    setUp.books = {{3, 1u << 18}};
    setUp.residues.assign(static_cast<size_t>(residues), Residue{.partitions = 64});
    return FollowedByAudio(OggWithSetUp(setUp), OggOfSilence(2205));
}

std::string CommentHeader(uint32_t count, uint32_t length, int64_t claimed, bool endBit) {
    std::string header = std::string("\x03vorbis", 7) + LittleEndian(7, 4) + "crafted";
    header += LittleEndian(claimed < 0 ? count : static_cast<uint32_t>(claimed), 4);
    header.reserve(header.size() + (size_t{4} + length) * count + 1);
    const std::string lengthBytes = LittleEndian(length, 4);
    for (uint32_t c = 0; c < count; ++c) header.append(lengthBytes).append(length, 'c');
    header += endBit ? '\x01' : '\x00';
    return header;
}

std::string OggWithComments(const std::string& comments) { return HeadersOfSilence(1, comments, ""); }

std::string WithIdentification(std::string ogg, size_t at, const std::string& bytes) {
    // The first page holds the identification header alone.
    const size_t length = PagesOf(ogg).at(0).second;
    ogg.replace(27 + static_cast<unsigned char>(ogg[26]) + at, bytes.size(), bytes);
    SetChecksum(ogg, 0, length);
    return ogg;
}

std::string WithGranulesMoved(std::string ogg, int64_t frames) {
    for (const auto& [at, length] : PagesOf(ogg)) {
        int64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule * 256 + static_cast<unsigned char>(ogg[at + 6 + i]);
        if (granule <= 0) continue;  // the headers' pages, and those where no packet ends
        const int64_t moved = std::max<int64_t>(granule + frames, 0);
        for (int i = 0; i < 8; ++i)
            ogg[at + 6 + i] = static_cast<char>((static_cast<uint64_t>(moved) >> (8 * i)) & 0xff);
        SetChecksum(ogg, at, length);
    }
    return ogg;
}

std::string WithAPageHiddenAtItsEnd(std::string ogg) {
    const size_t lastAt = PagesOf(ogg).back().first;
    const std::string last = ogg.substr(lastAt);
    // The page put in is the longest there is, 282 bytes of header and 65025 of body, so that 64 KB
    // before the file's end stand in its body, 511 bytes before the last page's length from its start;
    // the hidden page starts at the last page's length into it.
    if (last.size() < 511) throw std::runtime_error("a last page too short");
    const size_t hiddenAt = last.size();
    size_t segments = 255, body = 0;
    for (;;) {
        body = 65025 - hiddenAt - (27 + segments) + last.size();
        if (std::min<size_t>(body / 255 + 1, 255) == segments) break;
        segments = std::min<size_t>(body / 255 + 1, 255);
    }
    const std::string hidden = PageOf(0x48494445, std::string(body - last.size(), '\0') + last);
    std::string putIn(65025, '\0');
    putIn.replace(hiddenAt, putIn.size() - hiddenAt, hidden.substr(0, putIn.size() - hiddenAt));
    return ogg.insert(lastAt, PageOf(0x50555449, putIn));
}

std::string BogusPageHeaders(size_t bytes) {
    std::string bogus("OggS", 4);
    bogus.append(22, '\0');                     // version, flags, granule, serial, sequence and a CRC of zero
    bogus.append(256, static_cast<char>(255));  // 255 segments, each of 255 bytes
    std::string all;
    all.reserve(bytes);
    while (all.size() + bogus.size() <= bytes) all += bogus;
    return all;
}

std::string BetweenHeadersAndAudio(std::string ogg, const std::string& between) {
    return ogg.insert(AudioStart(ogg), between);
}

std::string BehindAnOpusPage(const std::string& ogg) {
    std::string head("OpusHead\x01\x01\x38\x01\x44\xac\x00\x00\x00\x00\x00", 19);
    ogg_stream_state os;
    ogg_stream_init(&os, 2);
    ogg_packet p = PacketOf(head);
    p.b_o_s = 1;
    ogg_stream_packetin(&os, &p);
    std::string out;
    TakePages(os, out, true);
    ogg_stream_clear(&os);
    return out + ogg;
}

std::string WithBeginnings(const std::string& ogg, int streams) {
    // A page of one segment of a byte, its serial number set for each stream.
    std::string page = PageOf(0, std::string(1, '\0'));
    page[5] = 2;  // a beginning
    std::string beginnings;
    beginnings.reserve(page.size() * static_cast<size_t>(streams));
    for (int s = 0; s < streams; ++s) {
        page.replace(14, 4, LittleEndian(static_cast<uint32_t>(0x10000 + s), 4));
        SetChecksum(page, 0, page.size());
        beginnings += page;
    }
    const size_t first = PagesOf(ogg).at(0).second;
    return ogg.substr(0, first) + beginnings + ogg.substr(first);
}

std::string EncodedOgg(int channels, int rate, float quality) {
    return EncodedOgg(channels, rate, quality, [rate](int c, int frame) {
        const double t = static_cast<double>(frame) / rate;
        return static_cast<float>(0.2 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * (660 + 110 * c) * t));
    });
}

std::string EncodedOgg(int channels, int rate, float quality, const std::function<float(int, int)>& sample) {
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    std::string out;
    int packets = 0;
    EncodeASecond(channels, rate, quality, sample, [&](ogg_packet& p) {
        ogg_stream_packetin(&os, &p);
        // The headers on pages of their own, the audio paged as it comes.
        if (++packets >= 3) TakePages(os, out, packets == 3);
    });
    TakePages(os, out, true);
    ogg_stream_clear(&os);
    return out;
}

std::string WithFramelessPages(std::string ogg, int64_t bytes) {
    const size_t audio = AudioStart(ogg);
    if (audio >= ogg.size()) throw std::runtime_error("no audio pages");
    // Each page of the stream's, 255 lacing values of 0: 255 packets of no byte, at granule position 0.
    std::string page = ogg.substr(audio, 27);
    page[5] = 0;
    page.replace(6, 8, std::string(8, '\0'));
    page[26] = static_cast<char>(255);
    page += std::string(255, '\0');
    const uint32_t first = static_cast<uint32_t>(ReadLe32(ogg, audio + 18));
    const int64_t count = bytes / static_cast<int64_t>(page.size());
    std::string pages;
    pages.reserve(static_cast<size_t>(count) * page.size());
    for (int64_t i = 0; i < count; ++i) {
        page.replace(18, 4, LittleEndian(first + static_cast<uint32_t>(i), 4));
        SetChecksum(page, 0, page.size());
        pages += page;
    }
    // The audio's pages follow them, numbered on.
    std::string rest = ogg.substr(audio);
    for (const auto& [at, length] : PagesOf(rest)) {
        rest.replace(at + 18, 4, LittleEndian(static_cast<uint32_t>(ReadLe32(rest, at + 18) + count), 4));
        SetChecksum(rest, at, length);
    }
    return ogg.substr(0, audio) + pages + rest;
}

std::string WithGranuleOfPage(std::string ogg, bool last, int64_t granule) {
    const size_t audio = AudioStart(ogg);
    for (const auto& [at, length] : PagesOf(ogg)) {
        if (last ? at + length != ogg.size() : at != audio) continue;
        for (int i = 0; i < 8; ++i)
            ogg[at + 6 + i] = static_cast<char>((static_cast<uint64_t>(granule) >> (8 * i)) & 0xff);
        SetChecksum(ogg, at, length);
    }
    return ogg;
}

std::string BitmapFontOf10Pixels() {
    return "STARTFONT 2.1\nFONT -crafted-fixed-medium-r-normal--10-100-75-75-c-60-iso8859-1\nSIZE 10 75 75\n"
           "FONTBOUNDINGBOX 6 10 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS 1\n"
           "STARTCHAR A\nENCODING 65\nSWIDTH 600 0\nDWIDTH 6 0\nBBX 6 10 0 -2\nBITMAP\n00\n00\n00\n00\n00\n00\n"
           "00\n00\n00\n00\nENDCHAR\nENDFONT\n";
}

std::string OggOfNoise(int seconds, long pageBytes) {
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    std::string out;
    int packets = 0;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    EncodeSeconds(
        seconds, 2, 44100, 1.0f, [&](int, int) { return noise(random); },
        [&](ogg_packet& p) {
            ogg_stream_packetin(&os, &p);
            ogg_page page;
            if (++packets == 3) TakePages(os, out, true);
            while (packets > 3 && ogg_stream_pageout_fill(&os, &page, static_cast<int>(pageBytes))) {
                out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
                out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
            }
        });
    TakePages(os, out, true);
    ogg_stream_clear(&os);
    return out;
}

std::string OggPage(uint32_t serial, int64_t granule, const std::vector<std::string>& packets, int flags) {
    std::string lacing, body;
    for (const std::string& packet : packets) {
        lacing.append(packet.size() / 255, static_cast<char>(255));
        lacing += static_cast<char>(packet.size() % 255);
        body += packet;
    }
    if (lacing.size() > 255) throw std::runtime_error("more than 255 lacing values");
    std::string page("OggS\0", 5);
    page += static_cast<char>(flags);
    page += LittleEndian(static_cast<uint32_t>(static_cast<uint64_t>(granule)), 4) +
            LittleEndian(static_cast<uint32_t>(static_cast<uint64_t>(granule) >> 32), 4) + LittleEndian(serial, 4) +
            LittleEndian(0, 4) + LittleEndian(0, 4);
    page += static_cast<char>(lacing.size());
    page += lacing + body;
    SetChecksum(page, 0, page.size());
    return page;
}

std::vector<std::string> OggPages(const std::string& ogg) {
    std::vector<std::string> pages;
    for (const auto& [at, length] : PagesOf(ogg)) pages.push_back(ogg.substr(at, length));
    return pages;
}

std::vector<std::string> PacketsOf(const std::string& page) {
    const auto segments = static_cast<unsigned char>(page.at(26));
    std::vector<std::string> packets;
    std::string packet;
    size_t at = 27 + segments;
    for (size_t s = 0; s < segments; ++s) {
        const auto length = static_cast<unsigned char>(page[27 + s]);
        packet += page.substr(at, length);
        at += length;
        if (length < 255) packets.push_back(std::exchange(packet, {}));
    }
    if (!packet.empty()) throw std::runtime_error("a packet goes on past the page");
    return packets;
}

std::string WithFlags(std::string page, int flags) {
    page.at(5) = static_cast<char>(flags);
    SetChecksum(page, 0, page.size());
    return page;
}

std::string Renumbered(std::string ogg) {
    std::map<uint32_t, uint32_t> next;
    for (const auto& [at, length] : PagesOf(ogg)) {
        uint32_t serial = 0;
        for (int i = 3; i >= 0; --i) serial = serial << 8 | static_cast<unsigned char>(ogg[at + 14 + i]);
        ogg.replace(at + 18, 4, LittleEndian(next[serial]++, 4));
        SetChecksum(ogg, at, length);
    }
    return ogg;
}

std::string PngOfBytesAfterItsRow(size_t bytes) {
    // After the row's chunk's checksum (4), the next chunk's header (8) and checksum (4), its data: a
    // stored block's header (5), the zeros and the stream's checksum (4).
    if (bytes < 25) throw std::runtime_error("too few bytes after the row");
    const size_t zeros = bytes - 25;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(header, 1);
    PutBigEndian(header, 1);
    header += std::string("\x08\x00\x00\x00\x00", 5);
    PutChunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const Bytef row[2] = {0, 0};  // no filter, a black pixel
    PutChunk(png, "IDAT", Deflate(z, row, sizeof row, Z_FULL_FLUSH));
    deflateEnd(&z);
    std::string end(1, '\x01');  // the last block, stored
    end += LittleEndian(static_cast<uint32_t>(zeros), 2) + LittleEndian(static_cast<uint32_t>(~zeros & 0xffff), 2);
    end.append(zeros, '\0');
    const std::string all = std::string(2, '\0') + std::string(zeros, '\0');
    PutBigEndian(end, static_cast<uint32_t>(AdlerOf(reinterpret_cast<const Bytef*>(all.data()), all.size())));
    PutChunk(png, "IDAT", end);
    PutChunk(png, "IEND", "");
    return png;
}

// ---------------------------------------------------------------------------
// WAVs of any speakers, and a stream beside an Ogg Vorbis sound.

std::string WavChunk(const std::string& id, const std::string& body) {
    return id + LittleEndian(static_cast<uint32_t>(body.size()), 4) + body + std::string(body.size() & 1, '\0');
}

std::string WavOfChunks(const std::string& chunks) {
    return "RIFF" + LittleEndian(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

std::string WavOfSpeakers(int channels, uint32_t mask, int frames, const std::function<float(int, int)>& sample,
                          WavSizes sizes) {
    const uint32_t align = static_cast<uint32_t>(channels) * 2;
    const bool extensible = channels > 2 || mask != 0;
    std::string fmt = LittleEndian(extensible ? 0xFFFE : 1, 2) + LittleEndian(static_cast<uint32_t>(channels), 2) +
                      LittleEndian(44100, 4) + LittleEndian(44100 * align, 4) + LittleEndian(align, 2) +
                      LittleEndian(16, 2);
    // Its extension's size, the valid bits, the mask, and the sub-format's GUID, PCM's.
    if (extensible) {
        fmt += LittleEndian(22, 2) + LittleEndian(16, 2) + LittleEndian(mask, 4) +
               std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    }
    std::string data;
    data.reserve(static_cast<size_t>(frames) * align);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float value = std::clamp(sample(c, i), -1.0f, 32767 / 32768.0f);
            data += LittleEndian(static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 32768))), 2);
        }
    }
    std::string chunks = "fmt " + LittleEndian(static_cast<uint32_t>(fmt.size()), 4) + fmt;
    uint32_t dataSize = static_cast<uint32_t>(data.size());
    uint32_t riffSize = 0;
    switch (sizes) {
        case WavSizes::kWritten:
            break;
        case WavSizes::kFfmpegToAPipe:
            chunks +=
                "LIST" + LittleEndian(26, 4) + "INFOISFT" + LittleEndian(14, 4) + std::string("Lavf59.27.100\0", 14);
            dataSize = riffSize = 0xFFFFFFFF;
            break;
        case WavSizes::kSoxToAPipe:
            dataSize = 0x7FFFF000 - 0x7FFFF000 % align;
            if (extensible) chunks += "fact" + LittleEndian(4, 4) + LittleEndian(dataSize / align, 4);
            riffSize = dataSize + 4 + static_cast<uint32_t>(chunks.size()) + 8;
            break;
    }
    chunks += "data" + LittleEndian(dataSize, 4) + data;
    if (sizes == WavSizes::kWritten) riffSize = 4 + static_cast<uint32_t>(chunks.size());
    return "RIFF" + LittleEndian(riffSize, 4) + "WAVE" + chunks;
}

std::string BesideAVideo(const std::string& ogg, int pages, int perSecond) {
    const uint32_t video = 0x7ede0;
    const auto page = [&](int number) {
        return OggPage(video, number, {std::string(1, 'v')}, number == 0 ? 2 : number + 1 == pages ? 4 : 0);
    };
    std::string out = page(0);
    int next = 1;
    const std::vector<std::string> sound = OggPages(ogg);
    for (size_t p = 0; p < sound.size(); ++p) {
        // The sound's time at the end of this page: its granule position, 44100 a second; its headers'
        // pages at the start.
        int64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | static_cast<unsigned char>(sound[p][6 + i]);
        const int64_t beforeIt = granule <= 0 ? 0 : granule * perSecond / 44100;
        for (; next < pages && next <= beforeIt; ++next) out += page(next);
        out += sound[p];
    }
    for (; next < pages; ++next) out += page(next);
    return Renumbered(out);
}

}  // namespace crafted
