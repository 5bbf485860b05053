/*
 * Wraps libpng so PNG data can be read and written through caller-supplied byte callbacks, with
 * every libpng error turned into a 0 answer. A reader holds libpng's read and info structures
 * together with the stream and its read callback. The read callback's bytes reach libpng through
 * read_data, and a short read raises a libpng error that error_exit turns into a longjmp back to
 * the setjmp of whichever glue function is running. Reading goes create, png_lib_read_info,
 * png_lib_start_image, png_lib_read_image, destroy; the query functions report what has been read
 * so far. Writing is the single call png_lib_write, which builds its own write structures, sets
 * the chunks, writes the rows and releases everything.
 */
#include "clib/png_bridge.h"

/* libpng is the system's native library: its header must see a native build, not the Windows
 * target the Winelib compiler announces, or every call and callback would be declared with the
 * Windows calling convention. */
#undef _WIN32
#undef __WIN32__
#undef WIN32
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

/* The per-image reading state; read_data finds it again through png_get_io_ptr, so stream and read
   must stay set for the reader's life. */
struct png_lib_reader {
  png_structp png;
  png_infop info;
  void *stream;
  png_lib_read_fn read;
};

/* libpng requires its error routine not to return, so the message is dropped and control jumps to
   the jmp_buf set by the glue function currently calling libpng. */
static void error_exit(png_structp png, png_const_charp message) {
  (void)message;
  png_longjmp(png, 1);
}

static void warning_ignored(png_structp png, png_const_charp message) {
  (void)png;
  (void)message;
}

/* read_data is libpng's byte source for reading. */
static void read_data(png_structp png, png_bytep data, size_t length) {
  png_lib_reader *reader = (png_lib_reader *)png_get_io_ptr(png);
  /* The callback takes an int count, so lengths beyond INT_MAX fail outright. Any short answer
     raises png_error: asking 8 bytes and getting 5 at the end of the stream makes the caller's
     setjmp return nonzero and the glue function answer 0. */
  if (length > 0x7FFFFFFF || reader->read(reader->stream, data, (int)length) != (int)length)
    png_error(png, "read past the end of the data");
}

png_lib_reader *png_lib_reader_create(void *stream, png_lib_read_fn read) {
  png_lib_reader *reader = (png_lib_reader *)calloc(1, sizeof(png_lib_reader));
  if (!reader) return NULL;
  reader->stream = stream;
  reader->read = read;
  /* Both callbacks are installed at creation, so every later error from this structure goes
     through error_exit. */
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, error_exit, warning_ignored);
  if (reader->png) reader->info = png_create_info_struct(reader->png);
  /* Either creation step may fail; png_lib_reader_destroy copes with a null png or info, so one
     cleanup path serves both cases. */
  if (!reader->png || !reader->info) {
    png_lib_reader_destroy(reader);
    return NULL;
  }
  png_set_read_fn(reader->png, reader, read_data);
  /* Damaged ancillary chunks are an error, as damaged critical ones are. */
  png_set_crc_action(reader->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  return reader;
}

void png_lib_reader_destroy(png_lib_reader *reader) {
  if (!reader) return;
  /* The info pointer is passed only when an info structure was actually created. */
  if (reader->png) png_destroy_read_struct(&reader->png, reader->info ? &reader->info : NULL, NULL);
  free(reader);
}

int png_lib_read_info(png_lib_reader *reader, png_lib_info *out) {
  png_structp png = reader->png;
  png_infop info = reader->info;
  png_uint_32 width, height;
  int depth, colour, interlace;
  png_colorp palette;
  int count;
  png_color_16p background;
  png_uint_32 x, y;
  int unit;
  png_textp text;
  memset(out, 0, sizeof(*out));
  /* The jump target must be set before the first libpng call that can fail. On a damaged or cut
     header this answers 0, and out keeps the zeros written just above. */
  if (setjmp(png_jmpbuf(png))) return 0;
  png_read_info(png, info);
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, NULL, NULL);
  out->width = width;
  out->height = height;
  out->bit_depth = depth;
  out->color_type = colour;
  out->interlaced = interlace != PNG_INTERLACE_NONE;
  if (png_get_PLTE(png, info, &palette, &count) && count > 0) {
    int i;
    /* The clamp keeps the copy within the 256 * 3 bytes of out->palette. */
    if (count > 256) count = 256;
    out->palette_count = count;
    for (i = 0; i < count; ++i) {
      out->palette[i * 3] = palette[i].red;
      out->palette[i * 3 + 1] = palette[i].green;
      out->palette[i * 3 + 2] = palette[i].blue;
    }
  }
  out->has_transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  /* Every bKGD field is copied; which ones matter depends on the colour type, as the header
     describes. */
  if (png_get_bKGD(png, info, &background)) {
    out->has_background = 1;
    out->background_index = background->index;
    out->background_red = background->red;
    out->background_green = background->green;
    out->background_blue = background->blue;
    out->background_gray = background->gray;
  }
  if (png_get_pHYs(png, info, &x, &y, &unit)) {
    out->has_resolution = 1;
    /* A pHYs unit other than metres (unit 0) gives only an aspect ratio. */
    out->resolution_aspect_only = unit != PNG_RESOLUTION_METER;
    out->resolution_x = x;
    out->resolution_y = y;
  }
  /* This counts only the text chunks seen before the image data. */
  out->text_count = png_get_text(png, info, &text, NULL);
  return 1;
}

int png_lib_text(png_lib_reader *reader, int index, png_lib_text_chunk *chunk) {
  png_textp text;
  int count = png_get_text(reader->png, reader->info, &text, NULL);
  png_textp entry;
  if (index < 0 || index >= count) return 0;
  entry = &text[index];
  chunk->key = entry->key;
  chunk->text = entry->text ? entry->text : "";
  /* libpng marks tEXt with -1, zTXt with 0 and iTXt with positive values. Only iTXt keeps its
     length in itxt_length, and a missing text is reported as "" with length 0. */
  chunk->length = entry->text ? (entry->compression > 0 ? entry->itxt_length : entry->text_length) : 0;
  chunk->kind = entry->compression > 0 ? PNG_LIB_TEXT_UTF8
                : entry->compression == PNG_TEXT_COMPRESSION_zTXt ? PNG_LIB_TEXT_COMPRESSED_LATIN1
                                                                   : PNG_LIB_TEXT_LATIN1;
  chunk->language = entry->compression > 0 && entry->lang ? entry->lang : "";
  chunk->translated_key = entry->compression > 0 && entry->lang_key ? entry->lang_key : "";
  return 1;
}

/* The returned pointers point into libpng's info structure, so they stay valid until the reader is
   destroyed. The compression type is not reported. */
int png_lib_icc_profile(png_lib_reader *reader, const unsigned char **data, unsigned *length, const char **name) {
  png_charp stored_name;
  int compression;
  png_bytep profile;
  png_uint_32 size;
  if (!png_get_iCCP(reader->png, reader->info, &stored_name, &compression, &profile, &size)) return 0;
  *data = profile;
  *length = size;
  *name = stored_name ? stored_name : "";
  return 1;
}

/* With a null text pointer png_get_text answers only the count. */
int png_lib_text_count(png_lib_reader *reader) { return png_get_text(reader->png, reader->info, NULL, NULL); }

int png_lib_exif(png_lib_reader *reader, const unsigned char **data, unsigned *length) {
  png_bytep exif = NULL;
  png_uint_32 size = 0;
  /* A missing pointer or an empty chunk counts as no eXIf. */
  if (!png_get_eXIf_1(reader->png, reader->info, &size, &exif) || !exif || size == 0) return 0;
  *data = exif;
  *length = size;
  return 1;
}

/* The transformations must be registered before png_read_update_info, which then reports the row
   size and channel count of the transformed output. For example, a 100-pixel-wide palette image
   with PNG_LIB_EXPAND and no tRNS gives 3 channels and 300 bytes per row. */
int png_lib_start_image(png_lib_reader *reader, int transforms, size_t *row_bytes, int *channels) {
  png_structp png = reader->png;
  if (setjmp(png_jmpbuf(png))) return 0;
  if (transforms & PNG_LIB_EXPAND) png_set_expand(png);
  if (transforms & PNG_LIB_STRIP_16) png_set_strip_16(png);
  if (transforms & PNG_LIB_GRAY_TO_RGB) png_set_gray_to_rgb(png);
  if (transforms & PNG_LIB_BGR) png_set_bgr(png);
  if (transforms & PNG_LIB_SWAP_16) png_set_swap(png);
  /* With interlace handling on, png_read_image runs every Adam7 pass into the same rows. */
  png_set_interlace_handling(png);
  png_read_update_info(png, reader->info);
  *row_bytes = png_get_rowbytes(png, reader->info);
  *channels = png_get_channels(png, reader->info);
  return 1;
}

void png_lib_kept(png_lib_reader *reader, png_lib_kept_chunks *kept) {
  png_fixed_point gamma;
  int intent;
  png_timep time;
  memset(kept, 0, sizeof(*kept));
  /* Only a positive gamma is kept, so the conversion to unsigned cannot wrap. */
  if (png_get_gAMA_fixed(reader->png, reader->info, &gamma) && gamma > 0) {
    kept->has_gamma = 1;
    kept->gamma = (unsigned)gamma;
  }
  if (png_get_sRGB(reader->png, reader->info, &intent)) {
    kept->has_srgb = 1;
    kept->srgb_intent = intent;
  }
  if (png_get_tIME(reader->png, reader->info, &time) && time) {
    kept->has_time = 1;
    kept->year = time->year;
    kept->month = time->month;
    kept->day = time->day;
    kept->hour = time->hour;
    kept->minute = time->minute;
    kept->second = time->second;
  }
}

/* rows must hold height buffers, each at least row_bytes long as png_lib_start_image reported. */
int png_lib_read_image(png_lib_reader *reader, unsigned char **rows) {
  png_structp png = reader->png;
  if (setjmp(png_jmpbuf(png))) return 0;
  png_read_image(png, rows);
  /* The chunks after the image data join the others (an eXIf may stand there). */
  png_read_end(png, reader->info);
  return 1;
}

typedef struct {
  void *stream;
  png_lib_write_fn write;
  int failed;
} write_target;

/* write_data is libpng's byte sink; it uses the same INT_MAX limit and short-count rule as
   read_data. */
static void write_data(png_structp png, png_bytep data, size_t length) {
  write_target *target = (write_target *)png_get_io_ptr(png);
  if (length > 0x7FFFFFFF || target->write(target->stream, data, (int)length) != (int)length) {
    target->failed = 1;
    png_error(png, "write failed");
  }
}

/* libpng requires a flush routine; all output already goes straight through the write callback. */
static void flush_nothing(png_structp png) { (void)png; }

/* Sets the iCCP chunk. libpng checks the profile and raises an error on one it finds wrong,
 * which would cost the whole picture: such a profile is left out instead. The check fails
 * before libpng keeps anything, so the write goes on from a sound state. */
static void set_profile_if_sound(png_structp png, png_infop info, const char *name, const unsigned char *profile,
                                 unsigned length) {
  /* The outer jump target is saved so that a refused profile jumps only back here, and the target
     is restored afterwards. Without the restore, a later error would jump into this function's
     frame after it has returned. */
  jmp_buf outer;
  memcpy(outer, png_jmpbuf(png), sizeof(jmp_buf));
  if (setjmp(png_jmpbuf(png)) == 0)
    png_set_iCCP(png, info, name && *name ? name : "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile, length);
  memcpy(png_jmpbuf(png), outer, sizeof(jmp_buf));
}

int png_lib_write(void *stream, png_lib_write_fn write, const png_lib_write_info *in, unsigned char **rows) {
  write_target target = {stream, write, 0};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, error_exit, warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  png_color palette[256];
  /* Both are volatile because they change after setjmp and are read at done after a longjmp. */
  png_text *volatile texts = NULL;
  volatile int ok = 0;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, NULL);
    return 0;
  }
  /* Any libpng error or failed write lands at done with ok still 0, where the structures and texts
     are released. */
  if (setjmp(png_jmpbuf(png))) goto done;
  png_set_write_fn(png, &target, write_data, flush_nothing);
  png_set_IHDR(png, info, in->width, in->height, in->bit_depth, in->color_type,
               in->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (in->resolution_x > 0 && in->resolution_y > 0)
    png_set_pHYs(png, info, in->resolution_x, in->resolution_y,
                 in->resolution_aspect_only ? PNG_RESOLUTION_UNKNOWN : PNG_RESOLUTION_METER);
  /* Filter values other than 0, 1 and 2, such as -1, leave libpng's adaptive choice in place. */
  if (in->filter == 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (in->filter == 1) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  if (in->filter == 2) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_set_compression_level(png, in->compression_level);
  if (in->palette_count > 0) {
    int i;
    /* At most 256 entries are copied, and i ends as the count handed to png_set_PLTE; a
       palette_count of 300 writes 256. */
    for (i = 0; i < in->palette_count && i < 256; ++i) {
      palette[i].red = in->palette[i * 3];
      palette[i].green = in->palette[i * 3 + 1];
      palette[i].blue = in->palette[i * 3 + 2];
    }
    png_set_PLTE(png, info, palette, i);
  }
  if (in->transparency_count > 0)
    png_set_tRNS(png, info, (png_bytep)in->transparency, in->transparency_count, NULL);
  if (in->has_background) {
    png_color_16 background;
    memset(&background, 0, sizeof(background));
    background.index = (png_byte)in->background_index;
    background.red = (png_uint_16)in->background_red;
    background.green = (png_uint_16)in->background_green;
    background.blue = (png_uint_16)in->background_blue;
    background.gray = (png_uint_16)in->background_gray;
    png_set_bKGD(png, info, &background);
  }
  /* png_fixed_point is a signed 32-bit value, so a larger gamma is dropped rather than wrapped. */
  if (in->kept.has_gamma && in->kept.gamma > 0 && in->kept.gamma <= 0x7FFFFFFF)
    png_set_gAMA_fixed(png, info, (png_fixed_point)in->kept.gamma);
  if (in->kept.has_srgb && in->kept.srgb_intent >= 0 && in->kept.srgb_intent <= 3) {
    png_set_sRGB(png, info, in->kept.srgb_intent);
    /* libpng gives an sRGB chunk the gamma and chromaticities it implies; the file had not. */
    png_set_invalid(png, info, PNG_INFO_cHRM);
    if (!in->kept.has_gamma) png_set_invalid(png, info, PNG_INFO_gAMA);
  }
  if (in->kept.has_time) {
    png_time time;
    time.year = (png_uint_16)in->kept.year;
    time.month = (png_byte)in->kept.month;
    time.day = (png_byte)in->kept.day;
    time.hour = (png_byte)in->kept.hour;
    time.minute = (png_byte)in->kept.minute;
    time.second = (png_byte)in->kept.second;
    png_set_tIME(png, info, &time);
  }
  if (in->icc_profile && in->icc_length > 0) set_profile_if_sound(png, info, in->icc_name, in->icc_profile, in->icc_length);
  if (in->exif && in->exif_length > 0) png_set_eXIf_1(png, info, in->exif_length, (png_bytep)in->exif);
  if (in->text_count > 0) {
    int i;
    /* calloc zeroes the fields that each chunk kind leaves unset. */
    texts = (png_text *)calloc((size_t)in->text_count, sizeof(png_text));
    if (!texts) goto done;
    for (i = 0; i < in->text_count; ++i) {
      texts[i].key = (png_charp)in->text_keys[i];
      texts[i].text = (png_charp)in->text_values[i];
      /* Without text_kinds every text is written as tEXt. Lengths come from strlen, so every value
         must be a terminated string. */
      if (in->text_kinds && in->text_kinds[i] == PNG_LIB_TEXT_UTF8) {
        texts[i].compression = PNG_ITXT_COMPRESSION_NONE;
        texts[i].itxt_length = strlen(in->text_values[i]);
        texts[i].lang = (png_charp)(in->text_languages && in->text_languages[i] ? in->text_languages[i] : "");
        texts[i].lang_key =
            (png_charp)(in->text_translated_keys && in->text_translated_keys[i] ? in->text_translated_keys[i] : "");
      } else {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].text_length = strlen(in->text_values[i]);
      }
    }
    png_set_text(png, info, texts, in->text_count);
  }
  /* png_write_info puts every chunk before the image data. bgr and swap are registered afterwards
     as transformations of the rows passed in. */
  png_write_info(png, info);
  if (in->bgr) png_set_bgr(png);
  if (in->swap_16) png_set_swap(png);
  png_write_image(png, rows);
  /* Every chunk went before the image data: handed the info again, this libpng would write its
     eXIf a second time, which the PNG definition forbids. */
  png_write_end(png, NULL);
  ok = !target.failed;
done:
  /* This cleanup runs on success and after any jump; free is given NULL when no texts were
     allocated. */
  png_destroy_write_struct(&png, &info);
  free((void *)texts);
  return ok;
}
