// Decodes the game's PNG and JPEG pictures into RGBA pixmaps and cuts them into the
// image frames that sprites, backgrounds and fonts draw with.
#include "platform/image.h"

#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/data_bounds.h"
#include "platform/files.h"
#include "platform/loading.h"
#include "platform/refusal.h"
#include "platform/runtime.h"

namespace {

bool SizeAllowed(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// What a picture of that size that the game refuses is said to be.
std::string TooManyPixels(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels, " +
           BeyondBound("larger", kMaxPicturePixels,
                       "pixels (" + std::to_string(kMaxPictureSide) + " a side) a picture");
}

const char* const kCutShort = "cut short";

// What is said of a picture its library refused as damaged, in the library's own words.
std::string Damaged(const char* library, const char* said) {
    return std::string("damaged (") + library + ": " + said + ")";
}

// ---------------------------------------------------------------------------
// PNG. libpng reports errors by longjmp, so everything that must survive one lives in
// this struct, owned by the caller of the function that calls setjmp.
struct PngDecode {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    int64_t rowsToCome = INT64_MAX;  // rows of pixels libpng has yet to decode: none once the picture is whole
    size_t readSinceWhole = 0;
    std::string refused;  // said of a picture refused at its bound, cut short or damaged
};

// After its last row a PNG's image data holds only its end: the stream's last code and checksum, and
// the checksums and headers of the chunks around them, some tens of bytes. libpng would inflate
// whatever more there is, and 14 MB make 14 GB of zeros: past this, the picture is refused.
constexpr size_t kMostPngBytesAfterItsRows = 4096;

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
    if (length > d->size - d->pos) {
        d->refused = kCutShort;
        png_error(png, "truncated");
    }
    if (d->rowsToCome <= 0 && (d->readSinceWhole += length) > kMostPngBytesAfterItsRows) {
        d->refused = BeyondBound("more image data after its last row", kMostPngBytesAfterItsRows, "bytes a picture");
        png_error(png, "data after the last row");
    }
    std::memcpy(out, d->data + d->pos, length);
    d->pos += length;
}

// libpng's default handler would print the message, then jump: the message is the refusal's instead.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* d = static_cast<PngDecode*>(png_get_error_ptr(png));
    if (d->refused.empty()) d->refused = Damaged("libpng", message);
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}
// libpng calls it at every row it gives: a picture at the bound takes a sanitizer build half a
// second, a termination signal meanwhile is taken here.
void PngRowDone(png_structp, png_uint_32, int) { TakeSignalWhileLoading(); }
// libpng calls it as each row of pixels (each pass's, interlaced) is decoded, before it reads on.
void PngRowDecoded(png_structp png, png_row_infop, png_bytep) {
    --static_cast<PngDecode*>(png_get_io_ptr(png))->rowsToCome;
}

// The rows of pixels a picture's image data holds: an interlaced one's are its passes' rows, but for
// the passes its width leaves empty.
int64_t PngRowsToCome(png_structp png, png_infop info) {
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_ADAM7) return height;
    int64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_COLS(width, pass) != 0) rows += PNG_PASS_ROWS(height, pass);
    }
    return rows;
}

bool PngDecodeInto(png_structp png, png_infop info, PngDecode* d) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, d, PngRead);
    png_set_read_status_fn(png, PngRowDone);
    // libpng's own limit on a side would refuse a picture as damaged: the header is read whole,
    // and the game's bounds looked at before anything more is.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // Every chunk but the header, the palette, the transparency and the image data is skipped
    // unread: text, profiles and the rest change no pixel the game draws, and libpng would inflate
    // each compressed one (998 chunks of 8 MB of text took 9 s).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    const png_uint_32 claimedWidth = png_get_image_width(png, info);
    const png_uint_32 claimedHeight = png_get_image_height(png, info);
    if (!SizeAllowed(claimedWidth, claimedHeight)) {
        d->refused = TooManyPixels(claimedWidth, claimedHeight);
        return false;
    }
    int colorType = png_get_color_type(png, info);
    d->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Palette, small grey depths and tRNS all widen to 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!d->hasAlpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Counts the rows down, so that what is read once the picture is whole is bounded.
    png_set_read_user_transform_fn(png, PngRowDecoded);
    d->rowsToCome = PngRowsToCome(png, info);
    png_read_update_info(png, info);
    d->width = static_cast<int>(png_get_image_width(png, info));
    d->height = static_cast<int>(png_get_image_height(png, info));
    if (!SizeAllowed(d->width, d->height)) return false;
    if (png_get_rowbytes(png, info) != static_cast<size_t>(d->width) * 4) return false;
    d->pixels.resize(static_cast<size_t>(d->width) * d->height * 4);
    d->rows.resize(d->height);
    for (int y = 0; y < d->height; ++y) d->rows[y] = d->pixels.data() + static_cast<size_t>(y) * d->width * 4;
    png_read_image(png, d->rows.data());
    return true;
}

TPixmapPtr DecodePng(const std::string& bytes, std::string& refused) {
    PngDecode d;
    d.data = reinterpret_cast<const uint8_t*>(bytes.data());
    d.size = bytes.size();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, PngError, PngWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    bool ok = info && PngDecodeInto(png, info, &d);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    refused = d.refused;
    if (!ok) return nullptr;
    auto p = std::make_shared<TPixmap>();
    p->width = d.width;
    p->height = d.height;
    p->pitch = d.width;
    p->hasAlpha = d.hasAlpha;
    p->pixels = std::make_shared<std::vector<uint8_t>>(std::move(d.pixels));
    return p;
}

// ---------------------------------------------------------------------------
// JPEG. libjpeg would exit() on an error by default; ours longjmps back instead.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    std::string refused;  // said of a picture refused at a bound, cut short, damaged or of a kind not drawn
};

// Whether libjpeg refuses a picture with that code as of a kind it does not decode.
bool OfAKindNotDecoded(int code) {
    switch (code) {
        case JERR_ARITH_NOTIMPL:
        case JERR_CCIR601_NOTIMPL:
        case JERR_COMPONENT_COUNT:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_EMPTY_IMAGE:
        case JERR_FRACT_SAMPLE_NOTIMPL:
        case JERR_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_SOF_UNSUPPORTED:
        case JERR_UNKNOWN_MARKER:
            return true;
        default:
            return false;
    }
}

// What is said of a JPEG libjpeg refuses: in the game's words where they tell more than libjpeg's.
std::string JpegRefusal(j_common_ptr common) {
    const auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    const jpeg_error_mgr& err = *common->err;
    // SOF3, 7, 11 and 15 are lossless; of the other frames libjpeg does not decode, 5, 6, 13 and 14
    // are hierarchical and 8 is reserved.
    if (err.msg_code == JERR_SOF_UNSUPPORTED && (err.msg_parm.i[0] & 3) == 3) {
        return "a lossless JPEG, which the game does not draw";
    }
    if (err.msg_code == JERR_BAD_PRECISION) {
        const int bits = err.msg_parm.i[0];
        return std::to_string(bits) + " bits a sample, " +
               BeyondBound(bits > BITS_IN_JSAMPLE ? "more" : "fewer", BITS_IN_JSAMPLE, "bits a sample a JPEG");
    }
    if (err.msg_code == JERR_IMAGE_TOO_BIG) return TooManyPixels(cinfo->image_width, cinfo->image_height);
    char message[JMSG_LENGTH_MAX];
    (*err.format_message)(common, message);
    if (OfAKindNotDecoded(err.msg_code)) {
        return std::string("a JPEG of a kind the game does not draw (libjpeg: ") + message + ")";
    }
    return Damaged("libjpeg", message);
}

std::string& RefusedOf(j_common_ptr cinfo) { return reinterpret_cast<JpegError*>(cinfo->err)->refused; }

// Back to the decode, which returns what is said of the picture: set before the jump, which leaves
// no frame holding a string.
[[noreturn]] void JpegJump(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegErrorExit(j_common_ptr cinfo) {
    RefusedOf(cinfo) = JpegRefusal(cinfo);
    JpegJump(cinfo);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    // A file cut short would decode on as grey filler to its claimed size: it ends here, said.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        RefusedOf(cinfo) = kCutShort;
        JpegJump(cinfo);
    }
}

// libjpeg calls it at every row of blocks it reads and every row it gives. A progressive picture is
// read whole, scan after scan, within jpeg_start_decompress: here its scans are counted, and a
// termination signal taken, as they come.
void JpegProgress(j_common_ptr common) {
    const auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > kMaxJpegScans) {
        RefusedOf(common) = BeyondBound("more", kMaxJpegScans, "scans a picture");
        JpegJump(common);
    }
    TakeSignalWhileLoading();
}

struct JpegDecode {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress{};
    TPixmapPtr pixmap;
    std::vector<uint8_t> row;  // 3 or 4 (CMYK) bytes a pixel
};

// One row of the decoder's output into the pixmap's RGBA.
void JpegRowToRgba(const uint8_t* in, int components, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, in += components, out += 4) {
        if (components == 3) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
        } else {
            // CMYK JPEGs come from Adobe tools, which store the inks inverted.
            out[0] = static_cast<uint8_t>(in[0] * in[3] / 255);
            out[1] = static_cast<uint8_t>(in[1] * in[3] / 255);
            out[2] = static_cast<uint8_t>(in[2] * in[3] / 255);
        }
        out[3] = 255;
    }
}

bool JpegDecodeInto(const std::string& bytes, JpegDecode* d) {
    if (setjmp(d->err.jump)) return false;
    jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d->cinfo, TRUE);
    if (!SizeAllowed(d->cinfo.image_width, d->cinfo.image_height)) {
        d->err.refused = TooManyPixels(d->cinfo.image_width, d->cinfo.image_height);
        return false;
    }
    bool cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    d->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d->cinfo);
    const int width = static_cast<int>(d->cinfo.output_width);
    const int components = d->cinfo.output_components;
    if (components != 3 && components != 4) return false;
    d->pixmap = CreatePixmap(width, static_cast<int>(d->cinfo.output_height), false);
    if (!d->pixmap) return false;
    d->row.resize(static_cast<size_t>(width) * components);
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const int y = static_cast<int>(d->cinfo.output_scanline);
        JSAMPROW row = d->row.data();
        if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) return false;
        JpegRowToRgba(d->row.data(), components, width, d->pixmap->PixelPtr(0, y));
    }
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

TPixmapPtr DecodeJpeg(const std::string& bytes, std::string& refused) {
    JpegDecode d;
    d.cinfo.err = jpeg_std_error(&d.err.mgr);
    d.err.mgr.error_exit = JpegErrorExit;
    d.err.mgr.emit_message = JpegMessage;
    jpeg_create_decompress(&d.cinfo);
    d.progress.progress_monitor = JpegProgress;
    d.cinfo.progress = &d.progress;
    bool ok = JpegDecodeInto(bytes, &d);
    jpeg_destroy_decompress(&d.cinfo);
    refused = d.err.refused;
    return ok ? d.pixmap : nullptr;
}

bool StartsWith(const std::string& bytes, const char* magic, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

int ResolveFlags(int flags) { return flags == -1 ? MASKEDIMAGE | FILTEREDIMAGE : flags & 7; }

// A packed copy of one rectangle, with black made transparent when the image is masked.
TPixmapPtr MakeFrame(const TPixmapPtr& source, int flags) {
    TPixmapPtr frame = CopyPixmap(source);
    if (!(flags & MASKEDIMAGE) || source->hasAlpha) return frame;
    uint8_t* px = frame->pixels->data();
    size_t count = static_cast<size_t>(frame->width) * frame->height;
    for (size_t i = 0; i < count; ++i, px += 4) {
        if (px[0] == 0 && px[1] == 0 && px[2] == 0) px[3] = 0;
    }
    frame->hasAlpha = true;  // the frame now carries transparency the uploader must keep
    return frame;
}

}  // namespace

TImage::~TImage() { ReleaseTextures(textures); }

TPixmapPtr CreatePixmap(int width, int height, bool hasAlpha) {
    if (!SizeAllowed(width, height)) return nullptr;
    auto p = std::make_shared<TPixmap>();
    p->width = width;
    p->height = height;
    p->pitch = width;
    p->hasAlpha = hasAlpha;
    p->pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height * 4, 0);
    return p;
}

TPixmapPtr LoadPixmap(const std::string& path, std::string* refused) {
    std::string bytes;
    if (const std::optional<Refusal> unread = DataFileRefused(path, kMaxPictureBytes, bytes)) {
        if (refused) *refused = unread->Said();
        return nullptr;
    }
    return LoadPixmapFromMemory(bytes, refused);
}

TPixmapPtr LoadPixmapFromMemory(const std::string& bytes, std::string* refused) {
    std::string said;
    TPixmapPtr pixmap;
    const bool png = StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8), jpeg = StartsWith(bytes, "\xff\xd8\xff", 3);
    if (png) pixmap = DecodePng(bytes, said);
    if (jpeg) pixmap = DecodeJpeg(bytes, said);
    // Why it is refused, never nothing: its decoder's words, or what it is not.
    const Refusal why =
        !png && !jpeg ? Refusal("no PNG or JPEG picture") : Refusal::FromSaid(said).value_or(Refusal("damaged"));
    if (refused) *refused = pixmap ? "" : why.Said();
    return pixmap;
}

TPixmapPtr PixmapWindow(const TPixmapPtr& pixmap, int x, int y, int w, int h) {
    if (!pixmap || x < 0 || y < 0 || w < 0 || h < 0) return nullptr;
    if (static_cast<int64_t>(x) + w > pixmap->width || static_cast<int64_t>(y) + h > pixmap->height) return nullptr;
    auto p = std::make_shared<TPixmap>(*pixmap);
    p->width = w;
    p->height = h;
    p->offset = pixmap->offset + y * pixmap->pitch + x;
    return p;
}

TPixmapPtr CopyPixmap(const TPixmapPtr& pixmap) {
    if (!pixmap) return nullptr;
    TPixmapPtr p = CreatePixmap(pixmap->width, pixmap->height, pixmap->hasAlpha);
    size_t rowBytes = static_cast<size_t>(pixmap->width) * 4;
    for (int y = 0; y < pixmap->height && rowBytes; ++y)
        std::memcpy(p->PixelPtr(0, y), pixmap->PixelPtr(0, y), rowBytes);
    return p;
}

TImagePtr LoadImage(const std::string& path, int flags, std::string* refused) {
    return LoadImage(LoadPixmap(path, refused), flags);
}

TImagePtr LoadImage(const TPixmapPtr& pixmap, int flags) {
    if (!pixmap || pixmap->width < 1 || pixmap->height < 1) return nullptr;
    return LoadAnimImage(pixmap, pixmap->width, pixmap->height, 0, 1, flags);
}

TImagePtr LoadAnimImage(const std::string& path, int cellW, int cellH, int first, int count, int flags,
                        std::string* refused) {
    return LoadAnimImage(LoadPixmap(path, refused), cellW, cellH, first, count, flags);
}

TImagePtr LoadAnimImage(const TPixmapPtr& pixmap, int cellW, int cellH, int first, int count, int flags) {
    if (!pixmap || cellW < 1 || cellH < 1 || first < 0 || count < 1) return nullptr;
    int columns = pixmap->width / cellW;
    int64_t cells = static_cast<int64_t>(columns) * (pixmap->height / cellH);
    if (static_cast<int64_t>(first) + count > cells) return nullptr;
    auto image = std::make_shared<TImage>();
    image->width = cellW;
    image->height = cellH;
    image->flags = ResolveFlags(flags);
    for (int i = 0; i < count; ++i) {
        int cell = first + i;
        TPixmapPtr window = PixmapWindow(pixmap, cell % columns * cellW, cell / columns * cellH, cellW, cellH);
        image->frames.push_back(MakeFrame(window, image->flags));
    }
    image->textures.resize(count);
    return image;
}

int ImageWidth(const TImagePtr& image) { return image ? image->width : 0; }
int ImageHeight(const TImagePtr& image) { return image ? image->height : 0; }
int ImageFrames(const TImagePtr& image) { return image ? static_cast<int>(image->frames.size()) : 0; }

void SetImageHandle(const TImagePtr& image, float x, float y) {
    if (!image) return;
    image->handleX = x;
    image->handleY = y;
}

void MidHandleImage(const TImagePtr& image) {
    if (image) SetImageHandle(image, image->width / 2.0f, image->height / 2.0f);
}
