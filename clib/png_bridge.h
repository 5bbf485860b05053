/* The bridge to libpng, in plain C types: libpng's headers stay inside png_bridge.c.
 *
 * libpng reports an error by calling a routine that must not return; here it jumps back
 * (setjmp/longjmp, entirely within C frames) to the glue function that called libpng, which
 * then answers 0. The stream callbacks must never raise: they answer the bytes moved, fewer
 * meaning failure. */
#ifndef MERGEON_CLIB_PNG_BRIDGE_H
#define MERGEON_CLIB_PNG_BRIDGE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*png_lib_read_fn)(void *stream, void *buffer, int count);
typedef int (*png_lib_write_fn)(void *stream, const void *buffer, int count);

/* PNG colour types. */
enum {
  PNG_LIB_GRAY = 0,
  PNG_LIB_RGB = 2,
  PNG_LIB_PALETTE = 3,
  PNG_LIB_GRAY_ALPHA = 4,
  PNG_LIB_RGB_ALPHA = 6
};

/* ---- Reading ---- */

typedef struct png_lib_reader png_lib_reader;

typedef struct {
  unsigned width, height;
  int bit_depth, color_type, interlaced;
  int palette_count;               /* entries of palette (red, green, blue) */
  unsigned char palette[256 * 3];
  int has_transparency;            /* a tRNS chunk */
  int has_background;              /* bKGD: the index for palette images, else the samples */
  int background_index;
  unsigned background_red, background_green, background_blue, background_gray;
  int has_resolution;              /* pHYs, in pixels per metre */
  int resolution_aspect_only;      /* ... or an aspect ratio alone (its unit 0) */
  unsigned resolution_x, resolution_y;
  int text_count;
} png_lib_info;

/* The chunks kept as a file had them, to be written back as read: how the picture is to be
 * shown (gAMA, sRGB) and when it was last changed (tIME). */
typedef struct {
  int has_gamma;
  unsigned gamma;        /* the gAMA value: the gamma times 100000 */
  int has_srgb;
  int srgb_intent;       /* 0 .. 3 */
  int has_time;
  unsigned year, month, day, hour, minute, second;
} png_lib_kept_chunks;

/* Transformations asked of png_lib_read_image. */
enum {
  PNG_LIB_EXPAND = 1,      /* palette to RGB, grey below 8 bits to 8, tRNS to alpha */
  PNG_LIB_STRIP_16 = 2,    /* 16-bit samples to 8 */
  PNG_LIB_GRAY_TO_RGB = 4,
  PNG_LIB_BGR = 8,         /* colour samples blue, green, red */
  PNG_LIB_SWAP_16 = 16     /* 16-bit samples in the machine's order */
};

png_lib_reader *png_lib_reader_create(void *stream, png_lib_read_fn read);
void png_lib_reader_destroy(png_lib_reader *reader);
/* Reads the chunks before the image data. 1, or 0 on a damaged or cut file. */
int png_lib_read_info(png_lib_reader *reader, png_lib_info *info);
/* The kinds of text chunk: tEXt and zTXt hold Latin-1, iTXt UTF-8 (with a language tag and a
 * translated keyword, both possibly empty). */
enum { PNG_LIB_TEXT_LATIN1 = 0, PNG_LIB_TEXT_COMPRESSED_LATIN1 = 1, PNG_LIB_TEXT_UTF8 = 2 };

typedef struct {
  const char *key;
  const char *text;
  size_t length;
  int kind;
  const char *language;       /* iTXt only, else "" */
  const char *translated_key; /* iTXt only, else "" */
} png_lib_text_chunk;

/* The number of text chunks read so far: after png_lib_read_image, those after the image data
 * too. */
int png_lib_text_count(png_lib_reader *reader);
/* Text chunk `index` (0 .. text_count - 1); its strings are valid until the reader goes. */
int png_lib_text(png_lib_reader *reader, int index, png_lib_text_chunk *chunk);
/* The embedded colour profile, or 0 when there is none. */
/* The iCCP chunk: its profile and the name it gives it. */
int png_lib_icc_profile(png_lib_reader *reader, const unsigned char **data, unsigned *length, const char **name);
/* The eXIf chunk's TIFF structure (from its byte order mark on), or 0 when there is none; after
 * png_lib_read_image also one that follows the image data. */
int png_lib_exif(png_lib_reader *reader, const unsigned char **data, unsigned *length);
/* The kept chunks read so far: after png_lib_read_image also a tIME after the image data. */
void png_lib_kept(png_lib_reader *reader, png_lib_kept_chunks *kept);
/* Sets the transformations and answers the bytes of one delivered row and its channels. */
int png_lib_start_image(png_lib_reader *reader, int transforms, size_t *row_bytes, int *channels);
/* Reads the whole image (every interlace pass) into `rows`, then the chunks after it. */
int png_lib_read_image(png_lib_reader *reader, unsigned char **rows);

/* ---- Writing ---- */

typedef struct png_lib_writer png_lib_writer;

typedef struct {
  unsigned width, height;
  int bit_depth, color_type, interlaced;
  int palette_count;
  const unsigned char *palette;         /* red, green, blue */
  int transparency_count;               /* alpha of the first palette entries */
  const unsigned char *transparency;
  int has_background;
  int background_index;
  unsigned background_red, background_green, background_blue, background_gray;
  unsigned resolution_x, resolution_y;  /* pixels per metre, 0: none */
  int resolution_aspect_only;           /* the two are an aspect ratio alone */
  int filter;                           /* 0 none, 1 sub, 2 Paeth, -1 libpng's choice */
  int compression_level;                /* 0 .. 9 */
  int text_count;
  const char *const *text_keys;
  const char *const *text_values;
  /* Per text: PNG_LIB_TEXT_UTF8 writes an iTXt chunk with the language tag and translated
   * keyword given (null: empty); otherwise an uncompressed tEXt. Null: every text is tEXt. */
  const int *text_kinds;
  const char *const *text_languages;
  const char *const *text_translated_keys;
  const unsigned char *icc_profile;     /* an iCCP chunk when icc_length > 0 */
  unsigned icc_length;
  const char *icc_name;                 /* the profile's name in the chunk; NULL or "" for the usual one */
  const unsigned char *exif;            /* an eXIf chunk (a TIFF structure) when exif_length > 0 */
  unsigned exif_length;
  png_lib_kept_chunks kept;             /* gAMA, sRGB and tIME where their has_ flags are set */
  int bgr;                              /* colour rows are blue, green, red */
  int swap_16;                          /* 16-bit samples are in the machine's order */
} png_lib_write_info;

/* Writes a whole image (`rows` holds every row). 1, or 0 when libpng refused or a write failed. */
int png_lib_write(void *stream, png_lib_write_fn write, const png_lib_write_info *info, unsigned char **rows);

#ifdef __cplusplus
}
#endif

#endif
