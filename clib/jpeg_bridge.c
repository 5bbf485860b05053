/* libjpeg behind plain C types: the error manager that jumps back instead of returning, the
 * source and destination managers over the caller's stream callbacks, and the decoder and
 * encoder steps the JPEG codec takes, and whole pictures decoded from and encoded to memory.
 * See jpeg_bridge.h. */
#include "clib/jpeg_bridge.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

/* Size in bytes of the input buffer each fill reads into and of the output buffer each flush
   writes out; the input buffer is made once per decompressor, the output buffer once per
   compressed picture. */
enum { GLUE_BUFFER_SIZE = 65536 };

/* Tells the caller of a failure through its flag's callback. */
static void glue_raise(jpeg_lib_flag *flag) {
  /* A null flag, or a flag without a raise callback, does nothing; it never jumps, so the caller
     of glue_raise goes on after it. */
  if (flag && flag->raise) flag->raise(flag->context);
}

/* ---- Error manager ---- */

typedef struct {
  /* Must stay the first member: libjpeg holds only a pointer to it, and every handler casts
     cinfo->err back to glue_error_mgr. */
  struct jpeg_error_mgr pub;
  jpeg_lib_flag *aborting; /* the caller's failure flag, or NULL */
  jmp_buf *escape;         /* set for the duration of every libjpeg call */
  int error_code;          /* message code of the failure, 0 while none */
  /* The message code of the latest warning; unlike num_warnings and msg_code, the reset handler
     leaves it alone, so it survives a reset. */
  int last_warning_code;
  int strict;              /* damaged coded data fails, until every row is decoded */
  /* Set only once the last row is decoded, so that damage warnings raised while finishing no
     longer fail a strict decode. */
  int rows_complete;
} glue_error_mgr;

/* Records the failing message code before jumping, so the guarded function that answers failure
   can still report why; the caller's flag is raised first. */
static void glue_error_exit(j_common_ptr cinfo) {
  glue_error_mgr *err = (glue_error_mgr *)cinfo->err;
  glue_raise(err->aborting);
  err->error_code = err->pub.msg_code;
  if (err->escape) longjmp(*err->escape, 1);
  /* Every call into libjpeg runs under an escape, so this is never reached; returning would
   * let libjpeg go on with broken state. */
  abort();
}

/* Warnings that mean the coded data is damaged or cut short: the decoded picture is wrong. */
static int glue_is_damage_warning(int code) {
  /* The five warning codes treated as damage; any other warning is only counted. */
  return code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC ||
         code == JWRN_JPEG_EOF || code == JWRN_ARITH_BAD_CODE;
}

/* Level -1 is a warning in libjpeg's scheme; trace messages (higher levels) are dropped. A strict
   failure goes through glue_error_exit, so the warning's own code becomes error_code. */
static void glue_emit_message(j_common_ptr cinfo, int level) {
  glue_error_mgr *err = (glue_error_mgr *)cinfo->err;
  if (level == -1) {
    err->pub.num_warnings++;
    err->last_warning_code = err->pub.msg_code;
    /* A strict decoder fails on damage instead of letting a wrong picture pass unnoticed; once
     * every row is decoded, damage in what follows them loses nothing. */
    if (err->strict && !err->rows_complete && glue_is_damage_warning(err->pub.msg_code))
      glue_error_exit(cinfo);
  }
}

/* Prints nothing: no message ever reaches standard error. */
static void glue_output_message(j_common_ptr cinfo) { (void)cinfo; }

/* Gives an empty text; message text for a code comes from jpeg_lib_message_template instead. */
static void glue_format_message(j_common_ptr cinfo, char *buffer) {
  (void)cinfo;
  if (buffer) buffer[0] = 0;
}

/* Clears only the warning count and message code; error_code, last_warning_code, strict and
   rows_complete keep their values across a reset. */
static void glue_reset_error_mgr(j_common_ptr cinfo) {
  glue_error_mgr *err = (glue_error_mgr *)cinfo->err;
  err->pub.num_warnings = 0;
  err->pub.msg_code = 0;
}

/* Zeroing first leaves escape NULL, strict off and both codes 0; jpeg_std_error then fills the
   standard table and methods, and the overrides replace the ones that would print or exit. */
static void glue_init_error_mgr(glue_error_mgr *err, jpeg_lib_flag *aborting) {
  memset(err, 0, sizeof(*err));
  jpeg_std_error(&err->pub);
  err->pub.error_exit = glue_error_exit;
  err->pub.emit_message = glue_emit_message;
  err->pub.output_message = glue_output_message;
  err->pub.format_message = glue_format_message;
  err->pub.reset_error_mgr = glue_reset_error_mgr;
  err->pub.trace_level = 0;
  err->aborting = aborting;
}

/* Runs the statements after it only when libjpeg has not failed; on a failure the enclosing
 * function answers `failed`. Nothing in these frames needs unwinding. */
#define GLUE_GUARD(err, failed)     \
  jmp_buf escape_;                  \
  (err)->escape = &escape_;         \
  if (setjmp(escape_)) {            \
    (err)->escape = NULL;           \
    return failed;                  \
  }
/* Clearing escape after each call means a failure outside any guard reaches abort() instead of
   jumping into a frame that has already returned. */
#define GLUE_END_GUARD(err) ((err)->escape = NULL)

const char *jpeg_lib_message_template(int code, int last, char *buffer, int size) {
  /* A local error manager used only for the message table jpeg_std_error points it at. */
  struct jpeg_error_mgr table;
  const char *text;
  int out = 0;
  if (!buffer || size < 1) return NULL;
  jpeg_std_error(&table);
  if (code < 0 || code > last || code > table.last_jpeg_message) return NULL;
  buffer[0] = 0;
  if (code == JMSG_COPYRIGHT || code == JMSG_VERSION) return buffer;
  text = table.jpeg_message_table[code];
  if (!text) return NULL;
  /* Stops at size-1 so the terminator always fits. */
  while (*text && out < size - 1) {
    if (*text == '%') {
      /* A conversion: flags, width and length letters up to the conversion letter. */
      ++text;
      /* "%%" is a literal percent sign, copied as one '%'. */
      if (*text == '%') {
        buffer[out++] = '%';
        ++text;
        continue;
      }
      while (*text && strchr("-+ #0123456789.lhz", *text)) ++text;
      /* A template that ends inside a conversion must not step past its terminator. */
      if (*text) ++text;
      buffer[out++] = '?';
    } else {
      buffer[out++] = *text++;
    }
  }
  buffer[out] = 0;
  return buffer;
}

/* ---- Source manager ---- */

typedef struct {
  /* First member, so cinfo->src can be cast back to this record. */
  struct jpeg_source_mgr pub;
  jpeg_lib_read_fn read;
  void *stream;
  /* True from init_source until the first fill; an empty first fill means the stream had no data
     at all. */
  int start_of_file;
  jpeg_lib_flag *aborting;
  int fake_eoi; /* the buffer holds the end marker put in after the data ran out */
  /* Allocated once in the permanent pool together with the record and reused by every fill. */
  JOCTET *buffer;
} glue_source_mgr;

/* Leaves the buffer as it is; attaching is what empties it. */
static void glue_init_source(j_decompress_ptr cinfo) {
  glue_source_mgr *src = (glue_source_mgr *)cinfo->src;
  src->start_of_file = 1;
}

/* Never suspends: it returns TRUE every time, either with up to GLUE_BUFFER_SIZE stream bytes or
   with two inserted bytes. A negative count fails through ERREXIT and so through the guard. */
static boolean glue_fill_input_buffer(j_decompress_ptr cinfo) {
  glue_source_mgr *src = (glue_source_mgr *)cinfo->src;
  int count = src->read(src->stream, src->buffer, GLUE_BUFFER_SIZE);
  if (count < 0) ERREXIT(cinfo, JERR_FILE_READ);
  if (count == 0) {
    /* No more data: an end marker lets libjpeg finish what it has (with a warning). */
    if (src->start_of_file) glue_raise(src->aborting);
    /* Only data cut short mid-picture warns, and a strict decoder turns this warning into a
       failure; an empty stream raises the caller's flag instead. */
    if (!src->start_of_file) WARNMS(cinfo, JWRN_JPEG_EOF);
    /* 0xFF followed by JPEG_EOI forms an end-of-image marker, so libjpeg stops asking for more. */
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    count = 2;
    src->fake_eoi = 1;
  } else {
    src->fake_eoi = 0;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = (size_t)count;
  src->start_of_file = 0;
  return TRUE;
}

/* Zero or negative counts are ignored. Larger skips drain and refill: skipping 100000 with 20000
   buffered drops those, refills 65536 and drops them, refills again and advances 14464 into the
   new buffer. */
static void glue_skip_input_data(j_decompress_ptr cinfo, long count) {
  struct jpeg_source_mgr *src = cinfo->src;
  if (count <= 0) return;
  while (count > (long)src->bytes_in_buffer) {
    count -= (long)src->bytes_in_buffer;
    (void)(*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += (size_t)count;
  src->bytes_in_buffer -= (size_t)count;
}

/* The stream belongs to the caller; nothing is closed here. */
static void glue_term_source(j_decompress_ptr cinfo) { (void)cinfo; }

/* The source record and its buffer live in the decompressor's permanent pool, made once;
 * attaching again changes the stream and empties the buffer. Must run under a guard. */
static void glue_attach_source(j_decompress_ptr cinfo, jpeg_lib_read_fn read, void *stream,
                               jpeg_lib_flag *aborting) {
  /* A source whose init_source is not glue_init_source (a memory source, or none) is replaced by a
     new glue record; an existing glue record is reused. The pool allocations can fail through
     ERREXIT, which is why a guard is needed. */
  glue_source_mgr *src;
  if (cinfo->src == NULL || cinfo->src->init_source != glue_init_source) {
    src = (glue_source_mgr *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                          sizeof(glue_source_mgr));
    memset(src, 0, sizeof(*src));
    src->buffer = (JOCTET *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, GLUE_BUFFER_SIZE);
    src->pub.init_source = glue_init_source;
    src->pub.fill_input_buffer = glue_fill_input_buffer;
    src->pub.skip_input_data = glue_skip_input_data;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = glue_term_source;
    cinfo->src = &src->pub;
  }
  src = (glue_source_mgr *)cinfo->src;
  src->read = read;
  src->stream = stream;
  src->aborting = aborting;
  src->fake_eoi = 0;
  /* An empty buffer makes libjpeg call fill_input_buffer on its next read, so no bytes left over
     from an earlier stream are used. */
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = NULL;
}

/* ---- Decoding ---- */

struct jpeg_lib_reader {
  /* The error manager lives in the same allocation; cinfo.err points into it, so both go away
     together in jpeg_lib_reader_destroy. */
  struct jpeg_decompress_struct cinfo;
  glue_error_mgr err;
};

/* Codes without a mapping become JCS_UNKNOWN, and glue_color_code maps unmapped spaces back to
   JPEG_LIB_CS_UNKNOWN. */
static J_COLOR_SPACE glue_color_space(int code) {
  switch (code) {
    case JPEG_LIB_CS_GRAYSCALE: return JCS_GRAYSCALE;
    case JPEG_LIB_CS_RGB: return JCS_RGB;
    case JPEG_LIB_CS_YCBCR: return JCS_YCbCr;
    case JPEG_LIB_CS_CMYK: return JCS_CMYK;
    case JPEG_LIB_CS_YCCK: return JCS_YCCK;
    default: return JCS_UNKNOWN;
  }
}

static int glue_color_code(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return JPEG_LIB_CS_GRAYSCALE;
    case JCS_RGB: return JPEG_LIB_CS_RGB;
    case JCS_YCbCr: return JPEG_LIB_CS_YCBCR;
    case JCS_CMYK: return JPEG_LIB_CS_CMYK;
    case JCS_YCCK: return JPEG_LIB_CS_YCCK;
    default: return JPEG_LIB_CS_UNKNOWN;
  }
}

/* Only 0, 1 and 2 change the method; any other value keeps the one already set. */
static void glue_set_dct(J_DCT_METHOD *target, int method) {
  switch (method) {
    case 0: *target = JDCT_ISLOW; break;
    case 1: *target = JDCT_IFAST; break;
    case 2: *target = JDCT_FLOAT; break;
    default: break;
  }
}

/* jpeg_create_decompress can fail through the error manager, so it runs under a guard like every
   other libjpeg call. */
static int glue_create_reader(jpeg_lib_reader *reader) {
  GLUE_GUARD(&reader->err, 0)
  jpeg_create_decompress(&reader->cinfo);
  GLUE_END_GUARD(&reader->err);
  return 1;
}

/* The error manager must be installed before jpeg_create_decompress, which reports failures
   through it; calloc leaves the rest zeroed. */
jpeg_lib_reader *jpeg_lib_reader_create(jpeg_lib_flag *aborting) {
  jpeg_lib_reader *reader = (jpeg_lib_reader *)calloc(1, sizeof(jpeg_lib_reader));
  if (!reader) return NULL;
  glue_init_error_mgr(&reader->err, aborting);
  reader->cinfo.err = &reader->err.pub;
  if (!glue_create_reader(reader)) {
    jpeg_destroy_decompress(&reader->cinfo);
    free(reader);
    return NULL;
  }
  return reader;
}

/* A null reader is ignored. */
void jpeg_lib_reader_destroy(jpeg_lib_reader *reader) {
  if (!reader) return;
  jpeg_destroy_decompress(&reader->cinfo);
  free(reader);
}

static int glue_attach_reader_source(jpeg_lib_reader *reader, jpeg_lib_read_fn read, void *stream) {
  GLUE_GUARD(&reader->err, 0)
  glue_attach_source(&reader->cinfo, read, stream, reader->err.aborting);
  GLUE_END_GUARD(&reader->err);
  return 1;
}

/* The source keeps its own copy of the flag for empty-stream reports, so both copies are changed. */
void jpeg_lib_reader_set_aborting(jpeg_lib_reader *reader, jpeg_lib_flag *aborting) {
  reader->err.aborting = aborting;
  if (reader->cinfo.src && reader->cinfo.src->init_source == glue_init_source)
    ((glue_source_mgr *)reader->cinfo.src)->aborting = aborting;
}

/* A failed attach is not reported here; read_tables and read_header answer 0 while there is no
   source at all. */
void jpeg_lib_reader_set_source(jpeg_lib_reader *reader, jpeg_lib_read_fn read, void *stream) {
  (void)glue_attach_reader_source(reader, read, stream);
}

/* Passing FALSE accepts a stream holding only tables; what jpeg_read_header returned is discarded,
   unlike in jpeg_lib_reader_read_tables_only. */
int jpeg_lib_reader_read_tables(jpeg_lib_reader *reader) {
  if (!reader->cinfo.src) return 0;
  GLUE_GUARD(&reader->err, 0)
  jpeg_read_header(&reader->cinfo, FALSE);
  GLUE_END_GUARD(&reader->err);
  return 1;
}

/* Answers 0 without a source or on a failure, leaving header untouched; the marker saving must be
   requested before jpeg_read_header, or the markers would be skipped. */
int jpeg_lib_reader_read_header(jpeg_lib_reader *reader, jpeg_lib_header *header) {
  struct jpeg_decompress_struct *cinfo = &reader->cinfo;
  int marker;
  if (!cinfo->src) return 0;
  GLUE_GUARD(&reader->err, 0)
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
  /* Keeps the comment marker and all sixteen application markers up to 0xFFFF bytes each, to be
     walked with jpeg_lib_reader_next_marker. */
  for (marker = 0; marker < 16; ++marker) jpeg_save_markers(cinfo, JPEG_APP0 + marker, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  GLUE_END_GUARD(&reader->err);
  header->image_width = (int)cinfo->image_width;
  header->image_height = (int)cinfo->image_height;
  header->num_components = cinfo->num_components;
  header->color_space = glue_color_code(cinfo->jpeg_color_space);
  header->progressive = cinfo->progressive_mode ? 1 : 0;
  header->arithmetic = cinfo->arith_code ? 1 : 0;
  header->density_unit = cinfo->density_unit;
  header->x_density = cinfo->X_density;
  header->y_density = cinfo->Y_density;
  return 1;
}

/* Output settings must be in place before jpeg_start_decompress reads them. A scale_denom other
   than 1, 2, 4 or 8 keeps the earlier scale; with 4, a 1000-pixel-wide picture comes out 250 wide.
   Out values are written only on success. */
int jpeg_lib_reader_start(jpeg_lib_reader *reader, const jpeg_lib_decode_options *options, int *out_width,
                          int *out_height, int *out_components) {
  struct jpeg_decompress_struct *cinfo = &reader->cinfo;
  /* Colour output comes in the library's blue, green, red order. */
  cinfo->out_color_space =
      options->out_color_space == JPEG_LIB_CS_RGB ? JCS_EXT_BGR : glue_color_space(options->out_color_space);
  switch (options->scale_denom) {
    case 1:
    case 2:
    case 4:
    case 8:
      cinfo->scale_num = 1;
      cinfo->scale_denom = (unsigned)options->scale_denom;
      break;
    default: break;
  }
  glue_set_dct(&cinfo->dct_method, options->dct_method);
  {
    GLUE_GUARD(&reader->err, 0)
    jpeg_start_decompress(cinfo);
    GLUE_END_GUARD(&reader->err);
  }
  *out_width = (int)cinfo->output_width;
  *out_height = (int)cinfo->output_height;
  *out_components = cinfo->output_components;
  return 1;
}

/* Answers the rows read (0 or 1), or -1 on failure. */
int jpeg_lib_reader_read_row(jpeg_lib_reader *reader, unsigned char *row) {
  JSAMPROW rows[1];
  JDIMENSION count;
  rows[0] = row;
  GLUE_GUARD(&reader->err, -1)
  count = jpeg_read_scanlines(&reader->cinfo, rows, 1);
  GLUE_END_GUARD(&reader->err);
  return (int)count;
}

int jpeg_lib_reader_finish(jpeg_lib_reader *reader) {
  GLUE_GUARD(&reader->err, 0)
  jpeg_finish_decompress(&reader->cinfo);
  GLUE_END_GUARD(&reader->err);
  return 1;
}

/* A null `previous` starts at the head of the saved-marker list; the returned pointer is the
   cursor for the next call. At the end it answers NULL and leaves the out values untouched. */
const void *jpeg_lib_reader_next_marker(jpeg_lib_reader *reader, const void *previous, int *code,
                                        const unsigned char **data, unsigned *length) {
  jpeg_saved_marker_ptr marker =
      previous ? ((jpeg_saved_marker_ptr)previous)->next : reader->cinfo.marker_list;
  if (!marker) return NULL;
  *code = marker->marker;
  *data = marker->data;
  *length = marker->data_length;
  return marker;
}

/* Bytes read from the stream that libjpeg has not consumed; 0 when the buffer holds the inserted
   end marker, which never came from the stream. */
int jpeg_lib_reader_unused_bytes(jpeg_lib_reader *reader) {
  glue_source_mgr *src = (glue_source_mgr *)reader->cinfo.src;
  if (!src || src->fake_eoi) return 0;
  return (int)src->pub.bytes_in_buffer;
}

/* The code of the latest failure; no function here sets it back to 0. */
int jpeg_lib_reader_error_code(jpeg_lib_reader *reader) { return reader->err.error_code; }

void jpeg_lib_reader_set_strict(jpeg_lib_reader *reader, int strict) { reader->err.strict = strict; }

/* Answers 1 only for a tables-only stream; any other result aborts the decompression so that the
   reader can take a new stream. */
int jpeg_lib_reader_read_tables_only(jpeg_lib_reader *reader) {
  int result;
  if (!reader->cinfo.src) return 0;
  {
    GLUE_GUARD(&reader->err, 0)
    result = jpeg_read_header(&reader->cinfo, FALSE);
    GLUE_END_GUARD(&reader->err);
  }
  if (result != JPEG_HEADER_TABLES_ONLY) {
    jpeg_abort_decompress(&reader->cinfo);
    return 0;
  }
  return 1;
}

/* Overrides the colour space libjpeg inferred from the header; it takes effect only if set before
   decoding starts. */
void jpeg_lib_reader_set_jpeg_color_space(jpeg_lib_reader *reader, int color_space) {
  reader->cinfo.jpeg_color_space = glue_color_space(color_space);
}

int jpeg_lib_reader_data_precision(jpeg_lib_reader *reader) { return reader->cinfo.data_precision; }

/* Answers 0 for a component out of range or before a header has given comp_info. */
int jpeg_lib_reader_sampling(jpeg_lib_reader *reader, int component, int *h, int *v) {
  if (component < 0 || component >= reader->cinfo.num_components || !reader->cinfo.comp_info) return 0;
  *h = reader->cinfo.comp_info[component].h_samp_factor;
  *v = reader->cinfo.comp_info[component].v_samp_factor;
  return 1;
}

void jpeg_lib_reader_abort(jpeg_lib_reader *reader) { jpeg_abort_decompress(&reader->cinfo); }
/* Counts warnings since libjpeg last reset the error manager, while
   jpeg_lib_reader_last_warning_code outlives resets. */
int jpeg_lib_reader_warning_count(jpeg_lib_reader *reader) { return (int)reader->err.pub.num_warnings; }
int jpeg_lib_reader_last_warning_code(jpeg_lib_reader *reader) { return reader->err.last_warning_code; }
int jpeg_lib_reader_last_message_code(jpeg_lib_reader *reader) { return reader->err.pub.msg_code; }

/* ---- Destination manager ---- */

typedef struct {
  struct jpeg_destination_mgr pub;
  jpeg_lib_write_fn write;
  void *stream;
  jpeg_lib_flag *aborting;
  JOCTET *buffer;
} glue_dest_mgr;

/* The buffer comes from the image pool, so libjpeg frees it when a picture finishes or is aborted
   and this call makes a fresh one for each picture. */
static void glue_init_destination(j_compress_ptr cinfo) {
  glue_dest_mgr *dest = (glue_dest_mgr *)cinfo->dest;
  dest->buffer = (JOCTET *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_IMAGE, GLUE_BUFFER_SIZE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = GLUE_BUFFER_SIZE;
}

/* A negative count fails through ERREXIT; a short write only raises the caller's flag and encoding
   goes on. */
static void glue_write_out(j_compress_ptr cinfo, int count) {
  glue_dest_mgr *dest = (glue_dest_mgr *)cinfo->dest;
  int written = dest->write(dest->stream, dest->buffer, count);
  if (written < 0) ERREXIT(cinfo, JERR_FILE_WRITE);
  if (written != count) glue_raise(dest->aborting);
}

/* libjpeg calls this only when the buffer is full, so the whole GLUE_BUFFER_SIZE bytes are
   written. */
static boolean glue_empty_output_buffer(j_compress_ptr cinfo) {
  glue_dest_mgr *dest = (glue_dest_mgr *)cinfo->dest;
  glue_write_out(cinfo, GLUE_BUFFER_SIZE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = GLUE_BUFFER_SIZE;
  return TRUE;
}

/* Writes what the last partial buffer holds: with 1000 bytes free, 64536 bytes go out. */
static void glue_term_destination(j_compress_ptr cinfo) {
  glue_dest_mgr *dest = (glue_dest_mgr *)cinfo->dest;
  int count = GLUE_BUFFER_SIZE - (int)dest->pub.free_in_buffer;
  if (count > 0) glue_write_out(cinfo, count);
}

/* ---- Encoding ---- */

struct jpeg_lib_writer {
  struct jpeg_compress_struct cinfo;
  glue_error_mgr err;
  /* Kept inline so the destination lives exactly as long as the writer. */
  glue_dest_mgr dest;
};

static int glue_create_writer(jpeg_lib_writer *writer) {
  GLUE_GUARD(&writer->err, 0)
  jpeg_create_compress(&writer->cinfo);
  GLUE_END_GUARD(&writer->err);
  return 1;
}

/* The destination is attached after jpeg_create_compress, which reinitialises the compressor
   record. */
jpeg_lib_writer *jpeg_lib_writer_create(jpeg_lib_flag *aborting, jpeg_lib_write_fn write, void *stream) {
  jpeg_lib_writer *writer = (jpeg_lib_writer *)calloc(1, sizeof(jpeg_lib_writer));
  if (!writer) return NULL;
  glue_init_error_mgr(&writer->err, aborting);
  writer->cinfo.err = &writer->err.pub;
  if (!glue_create_writer(writer)) {
    jpeg_destroy_compress(&writer->cinfo);
    free(writer);
    return NULL;
  }
  writer->dest.pub.init_destination = glue_init_destination;
  writer->dest.pub.empty_output_buffer = glue_empty_output_buffer;
  writer->dest.pub.term_destination = glue_term_destination;
  writer->dest.write = write;
  writer->dest.stream = stream;
  writer->dest.aborting = aborting;
  writer->cinfo.dest = &writer->dest.pub;
  return writer;
}

void jpeg_lib_writer_destroy(jpeg_lib_writer *writer) {
  if (!writer) return;
  jpeg_destroy_compress(&writer->cinfo);
  free(writer);
}

/* The densities are 16-bit fields: 0 becomes 1 and 70000 becomes 65535. */
static unsigned glue_density(int value) {
  if (value < 1) return 1;
  if (value > 65535) return 65535;
  return (unsigned)value;
}

/* Order matters: size and input colour space before jpeg_set_defaults, which reads them;
   jpeg_set_colorspace then sets the component layout that the quality, sampling and progression
   settings after it act on. in_components other than 4 means three bytes per pixel in blue, green,
   red order. */
int jpeg_lib_writer_start(jpeg_lib_writer *writer, const jpeg_lib_encode_options *options) {
  struct jpeg_compress_struct *cinfo = &writer->cinfo;
  GLUE_GUARD(&writer->err, 0)
  cinfo->image_width = (JDIMENSION)options->width;
  cinfo->image_height = (JDIMENSION)options->height;
  if (options->in_components == 4) {
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_CMYK;
  } else {
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
  }
  jpeg_set_defaults(cinfo);
  jpeg_set_colorspace(cinfo, glue_color_space(options->jpeg_color_space));
  /* A density unit outside 0..2 becomes 1. */
  cinfo->density_unit = (UINT8)(options->density_unit >= 0 && options->density_unit <= 2 ? options->density_unit : 1);
  cinfo->X_density = (UINT16)glue_density(options->x_density);
  cinfo->Y_density = (UINT16)glue_density(options->y_density);
  glue_set_dct(&cinfo->dct_method, options->dct_method);
  cinfo->optimize_coding = options->optimize_coding ? TRUE : FALSE;
  cinfo->smoothing_factor = options->smoothing < 0 ? 0 : options->smoothing > 100 ? 100 : options->smoothing;
  jpeg_set_quality(cinfo, options->quality, TRUE);
  /* Luma sampling applies only with three or more components, and chroma is set to 1x1; luma 2 by
     2 gives chroma at half the width and height. */
  if (options->luma_h > 0 && options->luma_v > 0 && cinfo->num_components >= 3) {
    cinfo->comp_info[0].h_samp_factor = options->luma_h;
    cinfo->comp_info[0].v_samp_factor = options->luma_v;
    cinfo->comp_info[1].h_samp_factor = 1;
    cinfo->comp_info[1].v_samp_factor = 1;
    cinfo->comp_info[2].h_samp_factor = 1;
    cinfo->comp_info[2].v_samp_factor = 1;
  }
  /* Set after jpeg_set_colorspace, which sets write_JFIF_header according to the colour space
     chosen. */
  if (options->force_jfif) cinfo->write_JFIF_header = TRUE;
  if (options->progressive) jpeg_simple_progression(cinfo);
  if (options->arithmetic) cinfo->arith_code = TRUE;
  jpeg_start_compress(cinfo, TRUE);
  GLUE_END_GUARD(&writer->err);
  return 1;
}

/* libjpeg accepts markers only after jpeg_start_compress and before the first row. */
int jpeg_lib_writer_write_marker(jpeg_lib_writer *writer, int code, const unsigned char *data, unsigned length) {
  GLUE_GUARD(&writer->err, 0)
  jpeg_write_marker(&writer->cinfo, code, data, length);
  GLUE_END_GUARD(&writer->err);
  return 1;
}

/* Answers the rows taken (0 or 1), or -1 on failure. */
int jpeg_lib_writer_write_row(jpeg_lib_writer *writer, const unsigned char *row) {
  JSAMPROW rows[1];
  JDIMENSION count;
  rows[0] = (JSAMPROW)row;
  GLUE_GUARD(&writer->err, -1)
  count = jpeg_write_scanlines(&writer->cinfo, rows, 1);
  GLUE_END_GUARD(&writer->err);
  return (int)count;
}

int jpeg_lib_writer_next_scanline(jpeg_lib_writer *writer) { return (int)writer->cinfo.next_scanline; }

int jpeg_lib_writer_finish(jpeg_lib_writer *writer) {
  GLUE_GUARD(&writer->err, 0)
  jpeg_finish_compress(&writer->cinfo);
  GLUE_END_GUARD(&writer->err);
  return 1;
}

int jpeg_lib_writer_error_code(jpeg_lib_writer *writer) { return writer->err.error_code; }

/* ---- Direct decompressor access ---- */

static glue_error_mgr *glue_direct_err(struct jpeg_decompress_struct *cinfo) {
  /* Valid only when cinfo->err was made by jpeg_lib_direct_new_error_mgr, since it is cast to the
     glue record. */
  return (glue_error_mgr *)cinfo->err;
}

struct jpeg_decompress_struct *jpeg_lib_direct_new(void) {
  /* Zeroed, so err is NULL until an error manager is given. */
  return (struct jpeg_decompress_struct *)calloc(1, sizeof(struct jpeg_decompress_struct));
}

void jpeg_lib_direct_free(struct jpeg_decompress_struct *cinfo) { free(cinfo); }

/* Not strict and without a failure flag; when cinfo is given it is installed there. The caller
   frees it with jpeg_lib_direct_free_error_mgr. */
struct jpeg_error_mgr *jpeg_lib_direct_new_error_mgr(struct jpeg_decompress_struct *cinfo) {
  glue_error_mgr *err = (glue_error_mgr *)calloc(1, sizeof(glue_error_mgr));
  if (!err) return NULL;
  glue_init_error_mgr(err, NULL);
  if (cinfo) cinfo->err = &err->pub;
  return &err->pub;
}

void jpeg_lib_direct_free_error_mgr(struct jpeg_error_mgr *err) { free(err); }

int jpeg_lib_direct_error_code(struct jpeg_decompress_struct *cinfo) {
  /* Answers 0 while no error manager is installed. */
  return cinfo->err ? glue_direct_err(cinfo)->error_code : 0;
}

int jpeg_lib_direct_create(struct jpeg_decompress_struct *cinfo) {
  /* Creating clears the record, error manager slot included. */
  struct jpeg_error_mgr *keep = cinfo->err;
  /* cinfo->err must already hold a glue error manager: both the guard and the restore below depend
     on it. */
  glue_error_mgr *err = glue_direct_err(cinfo);
  GLUE_GUARD(err, 0)
  jpeg_create_decompress(cinfo);
  cinfo->err = keep;
  GLUE_END_GUARD(err);
  return 1;
}

void jpeg_lib_direct_destroy(struct jpeg_decompress_struct *cinfo) { jpeg_destroy_decompress(cinfo); }

/* No failure flag is passed, so an empty stream reaches libjpeg only as an end marker inserted at
   the start. */
int jpeg_lib_direct_stream_source(struct jpeg_decompress_struct *cinfo, jpeg_lib_read_fn read, void *stream) {
  glue_error_mgr *err = glue_direct_err(cinfo);
  GLUE_GUARD(err, 0)
  glue_attach_source(cinfo, read, stream, NULL);
  GLUE_END_GUARD(err);
  return 1;
}

/* Replaces the refill callback with the caller's, cast to libjpeg's signature; without a source
   nothing changes. */
void jpeg_lib_direct_set_fill(struct jpeg_decompress_struct *cinfo, int (*fill)(struct jpeg_decompress_struct *)) {
  if (cinfo->src) cinfo->src->fill_input_buffer = (boolean(*)(j_decompress_ptr))fill;
}

void jpeg_lib_direct_set_buffer(struct jpeg_decompress_struct *cinfo, const unsigned char *next, int count) {
  if (!cinfo->src) return;
  cinfo->src->next_input_byte = next;
  /* A negative count gives an empty buffer, so the next read calls the fill callback. */
  cinfo->src->bytes_in_buffer = count > 0 ? (size_t)count : 0;
}

/* Answering 1 means libjpeg did not fail; *result holds what jpeg_read_header returned and is left
   unchanged on failure. */
int jpeg_lib_direct_read_header(struct jpeg_decompress_struct *cinfo, int *result) {
  glue_error_mgr *err = glue_direct_err(cinfo);
  GLUE_GUARD(err, 0)
  *result = jpeg_read_header(cinfo, TRUE);
  GLUE_END_GUARD(err);
  return 1;
}

int jpeg_lib_direct_start(struct jpeg_decompress_struct *cinfo, int *result) {
  glue_error_mgr *err = glue_direct_err(cinfo);
  GLUE_GUARD(err, 0)
  *result = jpeg_start_decompress(cinfo) ? 1 : 0;
  GLUE_END_GUARD(err);
  return 1;
}

void jpeg_lib_direct_output_info(struct jpeg_decompress_struct *cinfo, int *width, int *height, int *components,
                                 int *scanline) {
  /* Any null out pointer is skipped. */
  if (width) *width = (int)cinfo->output_width;
  if (height) *height = (int)cinfo->output_height;
  if (components) *components = cinfo->output_components;
  if (scanline) *scanline = (int)cinfo->output_scanline;
}

int jpeg_lib_direct_alloc_rows(struct jpeg_decompress_struct *cinfo, int samples_per_row, int rows,
                               unsigned char ***result) {
  glue_error_mgr *err = glue_direct_err(cinfo);
  /* Rejected before libjpeg sees them, since a negative count cast to JDIMENSION would become a
     huge request. */
  if (samples_per_row < 1 || rows < 1) {
    err->error_code = JERR_BAD_ALLOC_CHUNK;
    return 0;
  }
  {
    GLUE_GUARD(err, 0)
    *result = (*cinfo->mem->alloc_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE, (JDIMENSION)samples_per_row,
                                          (JDIMENSION)rows);
    GLUE_END_GUARD(err);
  }
  return 1;
}

int jpeg_lib_direct_read_scanlines(struct jpeg_decompress_struct *cinfo, unsigned char **rows, int max_lines,
                                   int *result) {
  glue_error_mgr *err = glue_direct_err(cinfo);
  GLUE_GUARD(err, 0)
  *result = (int)jpeg_read_scanlines(cinfo, rows, max_lines > 0 ? (JDIMENSION)max_lines : 0);
  GLUE_END_GUARD(err);
  return 1;
}

int jpeg_lib_direct_finish(struct jpeg_decompress_struct *cinfo, int *result) {
  glue_error_mgr *err = glue_direct_err(cinfo);
  GLUE_GUARD(err, 0)
  *result = jpeg_finish_decompress(cinfo) ? 1 : 0;
  GLUE_END_GUARD(err);
  return 1;
}

/* ---- Whole pictures in memory ---- */

/* A strict error manager whose failures jump to the calling function's own escape, which
 * cleans up and answers the message code. */
static void mem_init_error(glue_error_mgr *err, jmp_buf *escape) {
  /* Strict, with no failure flag, and the escape set once for the whole calling function rather
     than around each call. */
  glue_init_error_mgr(err, NULL);
  err->strict = 1;
  err->escape = escape;
}

static int mem_failure_code(const glue_error_mgr *err) {
  /* 0 means success to callers, so a failure that recorded no code answers JERR_UNKNOWN_MARKER
     instead. */
  return err->error_code ? err->error_code : JERR_UNKNOWN_MARKER;
}

static int mem_is_cmyk(const struct jpeg_decompress_struct *cinfo) {
  return cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
}

/* Whether the rows come out four bytes a pixel (see four_bytes). */
static int mem_four_bytes(const jpeg_lib_mem_decode_options *options) {
  /* four_bytes is ignored for grey output and for palette output, which are one byte a pixel. */
  return options->four_bytes && !options->grayscale && !options->quantize_colors;
}

/* Applies the options to a decompressor whose headers have been read. */
static void mem_apply_decode_options(struct jpeg_decompress_struct *cinfo, const jpeg_lib_mem_decode_options *options) {
  /* Output choice, first match wins: four bytes (unless CMYK), grey, CMYK, else blue-green-red. A
     CMYK picture asking four bytes comes out CMYK and is widened to four bytes per pixel by
     mem_cmyk_to_bgr. */
  int grey = options->grayscale || cinfo->num_components == 1;
  cinfo->scale_num = 1;
  cinfo->scale_denom = (unsigned)options->scale_denom;
  if (mem_four_bytes(options) && !mem_is_cmyk(cinfo))
    cinfo->out_color_space = JCS_EXT_BGRA; /* grey too: the three colours equal, alpha 255 */
  else if (grey)
    cinfo->out_color_space = JCS_GRAYSCALE;
  else if (mem_is_cmyk(cinfo))
    cinfo->out_color_space = JCS_CMYK; /* turned into blue, green, red row by row */
  else
    cinfo->out_color_space = JCS_EXT_BGR;
  /* A palette only for colour output that is not CMYK. */
  if (options->quantize_colors && !grey && !mem_is_cmyk(cinfo)) {
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = options->quantize_colors;
    cinfo->two_pass_quantize = options->two_pass_quantize ? TRUE : FALSE;
  }
  /* Fast mode overrides after the palette setup, so it also turns two-pass quantizing off. */
  if (options->fast) {
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    cinfo->two_pass_quantize = FALSE;
    cinfo->dither_mode = JDITHER_ORDERED;
  }
  cinfo->do_block_smoothing = options->block_smoothing ? TRUE : FALSE;
}

/* Needs output dimensions already computed. Channels: 4 for four bytes, 1 for grey or palette
   indices, else 3; palette_size is filled by the decode itself. */
static void mem_fill_info(struct jpeg_decompress_struct *cinfo, const jpeg_lib_mem_decode_options *options,
                          jpeg_lib_mem_info *info) {
  info->image_width = (int)cinfo->image_width;
  info->image_height = (int)cinfo->image_height;
  info->width = (int)cinfo->output_width;
  info->height = (int)cinfo->output_height;
  if (mem_four_bytes(options))
    info->channels = 4;
  else
    info->channels = (cinfo->out_color_space == JCS_GRAYSCALE || cinfo->quantize_colors) ? 1 : 3;
  info->progressive = cinfo->progressive_mode ? 1 : 0;
  info->arithmetic = cinfo->arith_code ? 1 : 0;
  info->palette_size = 0;
}

/* Reads only the header and computes output dimensions for the options, decoding no pixels. 0 on
   success or the failure's message code; info is zeroed first, so a failure leaves it empty. */
int jpeg_lib_mem_read_info(const unsigned char *data, size_t size, const jpeg_lib_mem_decode_options *options,
                           jpeg_lib_mem_info *info) {
  struct jpeg_decompress_struct cinfo;
  glue_error_mgr err;
  jmp_buf escape;
  memset(info, 0, sizeof *info);
  mem_init_error(&err, &escape);
  cinfo.err = &err.pub;
  if (setjmp(escape)) {
    jpeg_destroy_decompress(&cinfo);
    return mem_failure_code(&err);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  jpeg_read_header(&cinfo, TRUE);
  mem_apply_decode_options(&cinfo, options);
  jpeg_calc_output_dimensions(&cinfo);
  mem_fill_info(&cinfo, options, info);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

/* Adobe writes CMYK inverted (0 is full ink); other writers do not. */
static void mem_cmyk_to_bgr(const unsigned char *cmyk, unsigned char *bgr, int width, int inverted, int pixel_bytes) {
  /* Each channel is (255-ink)*(255-black)/255 rounded: after inversion y=255 and k=128 give
     (32640+127)/255 = 128 for blue. */
  int x;
  for (x = 0; x < width; ++x, cmyk += 4, bgr += pixel_bytes) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[0] = (unsigned char)((y * k + 127) / 255);
    bgr[1] = (unsigned char)((m * k + 127) / 255);
    bgr[2] = (unsigned char)((c * k + 127) / 255);
    /* The fourth byte is alpha, always opaque. */
    if (pixel_bytes == 4) bgr[3] = 255;
  }
}

/* libjpeg calls its progress monitor before every step of reading the coded data, so a scan
 * past the bound is refused before any of its data is decoded. */
static void mem_bound_scans(j_common_ptr common) {
  /* Jumps straight to the escape with its own code, not through glue_error_exit, so the code is
     set here. */
  struct jpeg_decompress_struct *cinfo = (struct jpeg_decompress_struct *)common;
  glue_error_mgr *err = (glue_error_mgr *)common->err;
  if (cinfo->input_scan_number <= JPEG_LIB_MEM_MAX_SCANS) return;
  err->error_code = jpeg_lib_too_many_scans_code();
  longjmp(*err->escape, 1);
}

/* Decodes from the source `attach` gives the decompressor (data and size, or read and stream).
 * With `expected`, a picture of another size or channels fails before a row is written. */
static int mem_decode_from(const unsigned char *data, size_t size, jpeg_lib_read_fn read, void *stream,
                           const jpeg_lib_mem_info *expected, const jpeg_lib_mem_decode_options *options,
                           jpeg_lib_mem_info *info, unsigned char *first_row, ptrdiff_t row_step) {
  struct jpeg_decompress_struct cinfo;
  struct jpeg_progress_mgr scan_bound;
  glue_error_mgr err;
  jmp_buf escape;
  /* Volatile because it changes after setjmp and the handler reads it; without volatile its value
     after longjmp would be indeterminate. */
  unsigned char *volatile cmyk_row = NULL;
  memset(info, 0, sizeof *info);
  mem_init_error(&err, &escape);
  cinfo.err = &err.pub;
  if (setjmp(escape)) {
    free(cmyk_row);
    jpeg_destroy_decompress(&cinfo);
    return mem_failure_code(&err);
  }
  jpeg_create_decompress(&cinfo);
  /* Zeroed and installed before any reading, so even the header's scans are bounded. */
  memset(&scan_bound, 0, sizeof scan_bound);
  scan_bound.progress_monitor = mem_bound_scans;
  cinfo.progress = &scan_bound;
  if (read)
    glue_attach_source(&cinfo, read, stream, NULL);
  else
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
  jpeg_read_header(&cinfo, TRUE);
  mem_apply_decode_options(&cinfo, options);
  jpeg_start_decompress(&cinfo);
  mem_fill_info(&cinfo, options, info);
  /* Checked once output dimensions are known and before any row is written, so the caller's pixels
     stay untouched when the picture differs. */
  if (expected && (info->width != expected->width || info->height != expected->height ||
                   info->channels != expected->channels)) {
    err.error_code = jpeg_lib_changed_picture_code();
    longjmp(escape, 1);
  }
  if (cinfo.quantize_colors) {
    int i;
    info->palette_size = cinfo.actual_number_of_colors;
    /* At most 256 entries are copied, the size the palette holds. */
    for (i = 0; i < cinfo.actual_number_of_colors && i < 256; ++i) {
      info->palette[i][0] = cinfo.colormap[0][i];
      info->palette[i][1] = cinfo.colormap[1][i];
      info->palette[i][2] = cinfo.colormap[2][i];
    }
  }
  if (cinfo.out_color_space == JCS_CMYK) {
    /* One row of four bytes a pixel; a failed allocation becomes JERR_OUT_OF_MEMORY through
       ERREXIT and the handler above. */
    cmyk_row = (unsigned char *)malloc((size_t)cinfo.output_width * 4);
    if (!cmyk_row) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    /* Row n starts at first_row + n*row_step; a negative step writes each row above the one
       before. */
    unsigned char *row = first_row + (ptrdiff_t)cinfo.output_scanline * row_step;
    JSAMPROW target = cmyk_row ? cmyk_row : row;
    jpeg_read_scanlines(&cinfo, &target, 1);
    /* saw_Adobe_marker tells whether the stored values are inverted. */
    if (cmyk_row) mem_cmyk_to_bgr(cmyk_row, row, (int)cinfo.output_width, cinfo.saw_Adobe_marker, info->channels);
  }
  /* Set before finishing, so damage after the last row does not fail an otherwise whole picture. */
  err.rows_complete = 1;
  jpeg_finish_decompress(&cinfo);
  free(cmyk_row);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

int jpeg_lib_mem_decode(const unsigned char *data, size_t size, const jpeg_lib_mem_decode_options *options,
                        jpeg_lib_mem_info *info, unsigned char *first_row, ptrdiff_t row_step) {
  return mem_decode_from(data, size, NULL, NULL, NULL, options, info, first_row, row_step);
}

int jpeg_lib_stream_decode(jpeg_lib_read_fn read, void *stream, const jpeg_lib_mem_info *expected,
                           const jpeg_lib_mem_decode_options *options, jpeg_lib_mem_info *info, unsigned char *first_row,
                           ptrdiff_t row_step) {
  return mem_decode_from(NULL, 0, read, stream, expected, options, info, first_row, row_step);
}

/* Outputs stay NULL and 0 unless the whole encode succeeds; one channel is grey input, any other
   count is read as blue, green, red bytes. The caller frees *out with jpeg_lib_mem_free. */
int jpeg_lib_mem_encode(const unsigned char *first_row, ptrdiff_t row_step, int width, int height, int channels,
                        const jpeg_lib_mem_encode_options *options, unsigned char **out, size_t *out_size) {
  struct jpeg_compress_struct cinfo;
  glue_error_mgr err;
  jmp_buf escape;
  /* Volatile because jpeg_mem_dest's buffer changes after setjmp and the handler frees it. */
  unsigned char *volatile buffer = NULL;
  unsigned long buffer_size = 0;
  *out = NULL;
  *out_size = 0;
  mem_init_error(&err, &escape);
  cinfo.err = &err.pub;
  if (setjmp(escape)) {
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return mem_failure_code(&err);
  }
  jpeg_create_compress(&cinfo);
  /* Starting from NULL and size 0 lets libjpeg allocate the output and grow it as needed. */
  jpeg_mem_dest(&cinfo, (unsigned char **)&buffer, &buffer_size);
  cinfo.image_width = (JDIMENSION)width;
  cinfo.image_height = (JDIMENSION)height;
  cinfo.input_components = channels;
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  /* After jpeg_set_defaults, which would otherwise replace the quality tables. */
  jpeg_set_quality(&cinfo, options->quality, TRUE);
  if (options->grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  if (options->progressive) jpeg_simple_progression(&cinfo);
  if (options->fast) cinfo.dct_method = JDCT_IFAST;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = (JSAMPROW)(first_row + (ptrdiff_t)cinfo.next_scanline * row_step);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  *out = buffer;
  *out_size = buffer_size;
  return 0;
}

void jpeg_lib_mem_free(unsigned char *data) { free(data); }

int jpeg_lib_truncated_code(void) { return JERR_INPUT_EOF; }

int jpeg_lib_out_of_memory_code(void) { return JERR_OUT_OF_MEMORY; }

/* Both codes lie past libjpeg's last message code, so they never equal a library code, and
   jpeg_lib_message_template answers NULL for them. */
int jpeg_lib_too_many_scans_code(void) { return JMSG_LASTMSGCODE + 1; }

int jpeg_lib_changed_picture_code(void) { return JMSG_LASTMSGCODE + 2; }
