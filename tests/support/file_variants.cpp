#include "tests/support/file_variants.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>

#include "tests/support/file_helpers.h"

namespace file_variants {

using independent_decode::TDecodedPicture;

std::vector<TValues> Pairwise(const std::vector<TAxis>& axes, const std::function<bool(const TValues&)>& valid) {
  // A pair: (axis a, value i, axis b, value j), a < b.
  using TPair = std::tuple<size_t, size_t, size_t, size_t>;
  // Every full row a pair can stand in is searched for at most once: the axes are few and short.
  std::vector<TValues> all(1);
  for (const TAxis& axis : axes) {
    std::vector<TValues> longer;
    for (const TValues& row : all)
      for (const std::string& value : axis.values) {
        TValues next = row;
        next[axis.name] = value;
        longer.push_back(std::move(next));
      }
    all = std::move(longer);
  }
  std::vector<TValues> accepted;
  for (const TValues& row : all)
    if (valid(row)) accepted.push_back(row);
  auto holds = [&](const TValues& row, const TPair& p) {
    const auto& [a, i, b, j] = p;
    return row.at(axes[a].name) == axes[a].values[i] && row.at(axes[b].name) == axes[b].values[j];
  };
  std::set<TPair> open;
  for (const TValues& row : accepted)
    for (size_t a = 0; a < axes.size(); ++a)
      for (size_t b = a + 1; b < axes.size(); ++b) {
        const size_t i = size_t(std::find(axes[a].values.begin(), axes[a].values.end(), row.at(axes[a].name)) -
                                axes[a].values.begin());
        const size_t j = size_t(std::find(axes[b].values.begin(), axes[b].values.end(), row.at(axes[b].name)) -
                                axes[b].values.begin());
        open.insert({a, i, b, j});
      }
  // Each step takes the accepted row that holds the most pairs not yet held; a single axis's
  // values all appear too, as every value stands in some pair (or alone, with one axis).
  std::vector<TValues> rows;
  std::set<std::string> seen;
  while (!open.empty() || (axes.size() == 1 && rows.size() < accepted.size())) {
    size_t best = 0, bestCount = 0;
    for (size_t r = 0; r < accepted.size(); ++r) {
      size_t count = 0;
      for (const TPair& p : open) count += holds(accepted[r], p);
      if (axes.size() == 1 && !seen.count(accepted[r].begin()->second)) count = 1;
      if (count > bestCount) best = r, bestCount = count;
    }
    if (bestCount == 0) break;
    for (auto it = open.begin(); it != open.end();) it = holds(accepted[best], *it) ? open.erase(it) : std::next(it);
    if (!axes.empty()) seen.insert(accepted[best].begin()->second);
    rows.push_back(accepted[best]);
  }
  return rows;
}

std::string TVariant::Describe() const {
  std::string text = family;
  for (const auto& [axis, value] : values) text += " " + axis + "=" + value;
  return text + " (" + name + ")";
}

bool TVariant::Is(const std::string& axis, const std::string& value) const {
  const auto it = values.find(axis);
  return it != values.end() && it->second == value;
}

namespace {

// The compressions convert lists of itself, of those a family's format defines.
std::vector<std::string> ListedCompressions(const std::vector<std::string>& formatDefines) {
  static const std::string listed = [] {
    std::string output;
    test_files::RunShell("convert -list compress 2>/dev/null", &output);
    return "\n" + output;
  }();
  std::vector<std::string> values;
  for (const std::string& name : formatDefines)
    if (listed.find("\n" + name + "\n") != std::string::npos) values.push_back(name);
  return values;
}

struct TFamily {
  std::string name;
  std::vector<std::string> extensions;  // the first the registry lists names the files
  std::vector<TAxis> axes;
  std::function<bool(const TValues&)> valid;
  std::function<void(TVariant&)> shape;  // options, format and judgement of one row
};

// convert's options for a colour model, with alpha or without.
std::string ModelOptions(const std::string& model, bool alpha) {
  if (model == "rgb") return alpha ? " -type TrueColorAlpha" : " -type TrueColor";
  if (model == "grey") return alpha ? " -type GrayscaleAlpha" : " -type Grayscale";
  // Quantized without dithering: a dithering quantizer costs a second a file.
  if (model == "palette") return alpha ? " +dither -colors 200 -type PaletteAlpha" : " +dither -colors 200 -type Palette";
  if (model == "bilevel") return " -colorspace Gray -threshold 50% +dither -colors 2 -depth 1";
  if (model == "cmyk") return " -colorspace CMYK";
  if (model == "lab") return " -colorspace Lab";
  return "";
}

std::string AlphaOptions(const std::string& alpha) {
  if (alpha == "none") return " -alpha off";
  // Only opaque and clear, as formats keeping one bit of alpha store it.
  if (alpha == "binary") return " -alpha set -channel A -threshold 50% +channel";
  return " -alpha set";
}

// The netpbm writer of a family's format, reading the picture made as {in} and writing {out}:
// BMP at the given bits a pixel, PCX, PNG or GIF.
std::string NetpbmWriter(const std::string& format, const char* bmpBits) {
  std::string tool = format == "bmp"   ? std::string("ppmtobmp -quiet -bpp=") + bmpBits
                     : format == "pcx" ? "ppmtopcx -quiet"
                     : format == "png" ? "pnmtopng -quiet"
                                       : "pamtogif -quiet";
  return tool + " {in} > {out}";
}

// exiftool's options for each kind of metadata block.
std::string MetadataOptions(const std::string& kind) {
  if (kind == "ifd0") return "-Make=Maker -Model=Camera -Artist=Someone -Copyright=Holder -XResolution=300";
  if (kind == "exif") return "'-DateTimeOriginal=2020:01:02 03:04:05' -ExposureTime=0.01 -Make=Maker";
  if (kind == "xmp") return "'-XMP-dc:Title=A title' '-XMP-dc:Creator=Someone'";
  if (kind == "iptc") return "-IPTC:Keywords=word '-IPTC:By-line=Someone'";
  if (kind == "text") return "'-PNG:Comment=Some words' '-PNG:Author=Jürgen'";
  if (kind == "comment") return "'-Comment=Some words'";
  // The sRGB profile: a reader applying it shows the colours the tool's decode shows.
  if (kind == "icc") return "'-ICC_Profile<=/usr/share/color/icc/sRGB.icc'";
  return "";
}

// The orientation a file states (the pixels stay as stored: readers show them so by default).
std::string OrientationOptions(const std::string& orientation) {
  return orientation == "1" ? "" : " -Orientation#=" + orientation;
}

std::vector<TFamily> Families() {
  std::vector<TFamily> families;
  const TAxis alphas{"alpha", {"none", "binary", "graded"}};
  families.push_back(
      {"tiff",
       {"tif", "tiff"},
       {{"model", {"rgb", "grey", "palette", "bilevel", "cmyk", "lab"}},
        {"depth", {"1", "4", "8", "16"}},
        {"alpha", {"none", "graded", "associated"}},
        {"compress", ListedCompressions({"None", "RLE", "LZW", "Zip", "JPEG", "Group4", "Fax"})},
        {"fill", {"msb", "lsb"}},
        {"layout", {"strips", "tiles", "planar"}},
        {"order", {"LSB", "MSB"}},
        {"metadata", {"none", "ifd0", "exif", "xmp", "icc"}},
        {"orientation", {"1", "3", "6", "8"}}},
       [](const TValues& v) {
         const std::string& model = v.at("model");
         const int depth = std::atoi(v.at("depth").c_str());
         const bool alpha = v.at("alpha") != "none";
         const std::string& compress = v.at("compress");
         if ((model == "bilevel") != (depth == 1)) return false;
         if (model == "palette" && depth != 8) return false;
         if (depth == 4 && model != "grey") return false;
         if (alpha && model != "rgb" && model != "grey") return false;
         if ((compress == "Group4" || compress == "Fax") && model != "bilevel") return false;
         if (compress == "JPEG" && (depth != 8 || alpha || (model != "rgb" && model != "grey"))) return false;
         if (v.at("layout") == "planar" && !alpha && model != "rgb" && model != "cmyk" && model != "lab") return false;
         if (v.at("layout") == "planar" && compress == "JPEG") return false;
         // convert turns JPEG-packed files upright as it decodes them, and their loss hides the
         // turn from the picture they were made of: their orientation is met through the others.
         if (compress == "JPEG" && v.at("orientation") != "1") return false;
         return true;
       },
       [](TVariant& f) {
         const std::string& alpha = f.values["alpha"];
         f.options = AlphaOptions(alpha == "none" ? "none" : "graded");
         if (alpha != "none")
           f.options += std::string(" -define tiff:alpha=") + (alpha == "associated" ? "associated" : "unassociated");
         f.options += ModelOptions(f.values["model"], alpha != "none") + " -depth " + f.values["depth"] +
                      " -compress " + f.values["compress"] + " -define tiff:fill-order=" + f.values["fill"] +
                      " -endian " + f.values["order"];
         if (f.Is("layout", "tiles")) f.options += " -define tiff:tile-geometry=16x16";
         if (f.Is("layout", "strips")) f.options += " -define tiff:rows-per-strip=7";
         if (f.Is("layout", "planar")) f.options += " -interlace Plane";
         f.outputFormat = "TIFF";
         f.metadata = MetadataOptions(f.values["metadata"]) + OrientationOptions(f.values["orientation"]);
         if (f.Is("compress", "JPEG")) f.tolerance = 6, f.lossless = false;
         if (f.Is("depth", "16")) f.tolerance = 1;
         // convert rebuilds dark and saturated Lab colours its own way, a few dozen levels from
         // the D65 conversion (and from the picture the file was made of).
         if (f.Is("model", "lab")) f.tolerance = 32;
         // Colour under graded associated alpha is divided by it again, as the tool divides it
         // (within its rounding); faint pixels lose the precision their multiplication took, so
         // a save cannot give back the picture the file was made of.
         if (f.Is("alpha", "associated")) f.tolerance = std::max(f.tolerance, 1), f.lossless = false;
       }});
  // The TIFF kinds readers refuse: 64-bit offsets and floating-point samples, apart from the
  // pairs above, which they would otherwise hide behind refusals.
  families.push_back({"tiff-big-or-float",
                      {"tif", "tiff"},
                      {{"offsets", {"32", "64"}}, {"samples", {"integer", "float"}}},
                      [](const TValues& v) { return v.at("offsets") == "64" || v.at("samples") == "float"; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + " -type TrueColor";
                        // Deflated: convert fails to state the predictor of plain floating-point strips.
                        if (f.Is("samples", "float"))
                          f.options += " -define quantum:format=floating-point -depth 32 -compress Zip";
                        f.outputFormat = f.Is("offsets", "64") ? "TIFF64" : "TIFF";
                      }});
  families.push_back(
      {"png",
       {"png"},
       {{"model", {"rgb", "grey", "palette", "bilevel"}},
        {"depth", {"1", "2", "4", "8", "16"}},
        alphas,
        {"interlace", {"none", "adam7"}},
        {"metadata", {"none", "text", "ifd0", "xmp", "icc"}}},
       [](const TValues& v) {
         const std::string& model = v.at("model");
         const int depth = std::atoi(v.at("depth").c_str());
         if ((model == "bilevel") != (depth == 1)) return false;
         if (model == "bilevel" && v.at("alpha") != "none") return false;
         if (model == "palette" && (depth != 8 || v.at("alpha") == "graded")) return false;
         if ((model == "rgb" || v.at("alpha") != "none") && depth < 8) return false;
         return true;
       },
       [](TVariant& f) {
         const std::string& model = f.values["model"];
         const bool alpha = !f.Is("alpha", "none");
         const char* type = model == "palette" ? "3" : model == "rgb" ? (alpha ? "6" : "2") : alpha ? "4" : "0";
         f.options = AlphaOptions(f.values["alpha"]) + ModelOptions(model, alpha) + " -define png:color-type=" + type +
                     " -define png:bit-depth=" + (model == "palette" ? "8" : f.values["depth"]) + " -depth " +
                     f.values["depth"];
         if (f.Is("interlace", "adam7")) f.options += " -interlace PNG";
         f.outputFormat = "PNG";
         f.metadata = MetadataOptions(f.values["metadata"]);
         if (f.Is("depth", "16")) f.tolerance = 1;
       }});
  families.push_back({"psd",
                      {"psd"},
                      {{"model", {"rgb", "grey", "cmyk"}},
                       {"depth", {"8", "16"}},
                       {"alpha", {"none", "graded"}},
                       {"compress", ListedCompressions({"None", "RLE"})},
                       {"metadata", {"none", "xmp", "iptc"}}},
                      [](const TValues& v) { return !(v.at("model") == "cmyk" && v.at("alpha") != "none"); },
                      [](TVariant& f) {
                        f.options = AlphaOptions(f.values["alpha"]) + ModelOptions(f.values["model"], !f.Is("alpha", "none")) +
                                    " -depth " + f.values["depth"] + " -compress " + f.values["compress"];
                        f.outputFormat = "PSD";
                        f.metadata = MetadataOptions(f.values["metadata"]);
                        if (f.Is("depth", "16")) f.tolerance = 1;
                      }});
  families.push_back(
      {"bmp",
       {"bmp", "dib"},
       {{"version", {"BMP", "BMP3", "BMP2"}},
        {"model", {"rgb", "palette", "bilevel"}},
        {"alpha", {"none", "graded"}},
        {"compress", ListedCompressions({"None", "RLE"})},
        {"subtype", {"default", "RGB555", "RGB565"}}},
       [](const TValues& v) {
         const bool alpha = v.at("alpha") != "none", plain = v.at("subtype") == "default";
         if (alpha && (v.at("version") != "BMP" || v.at("model") != "rgb" || !plain)) return false;
         if (v.at("compress") == "RLE" && (v.at("model") != "palette" || v.at("version") != "BMP3")) return false;
         if (!plain && (v.at("model") != "rgb" || v.at("version") != "BMP")) return false;
         return true;
       },
       [](TVariant& f) {
         f.options = AlphaOptions(f.values["alpha"]) + ModelOptions(f.values["model"], !f.Is("alpha", "none")) +
                     " -compress " + f.values["compress"];
         if (!f.Is("subtype", "default")) f.options += " -define bmp:subtype=" + f.values["subtype"];
         f.outputFormat = f.values["version"];
       }});
  families.push_back({"tga",
                      {"tga", "vst", "icb", "vda", "win"},
                      {{"model", {"rgb", "grey", "palette"}},
                       {"alpha", {"none", "graded"}},
                       {"compress", ListedCompressions({"None", "RLE"})}},
                      [](const TValues& v) { return v.at("alpha") == "none" || v.at("model") == "rgb"; },
                      [](TVariant& f) {
                        f.options = AlphaOptions(f.values["alpha"]) + ModelOptions(f.values["model"], !f.Is("alpha", "none")) +
                                    " -compress " + f.values["compress"];
                        f.outputFormat = "TGA";
                      }});
  families.push_back({"pcx",
                      {"pcx", "pcc"},
                      {{"model", {"rgb", "palette", "bilevel", "grey"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false);
                        f.outputFormat = "PCX";
                      }});
  families.push_back({"pnm",
                      {"ppm", "pgm", "pbm", "pxm"},
                      {{"model", {"rgb", "grey", "bilevel"}}, {"depth", {"8", "16"}}, {"encoding", {"raw", "plain"}}},
                      [](const TValues& v) { return v.at("model") != "bilevel" || v.at("depth") == "8"; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false) + " -depth " +
                                    f.values["depth"];
                        if (f.Is("encoding", "plain")) f.options += " -compress None";
                        f.outputFormat = f.Is("model", "rgb") ? "PPM" : f.Is("model", "grey") ? "PGM" : "PBM";
                        // Each kind under its own extension, where the registry lists it.
                        f.extension = f.Is("model", "rgb") ? "ppm" : f.Is("model", "grey") ? "pgm" : "pbm";
                        if (f.Is("depth", "16")) f.tolerance = 1;
                      }});
  families.push_back({"gif",
                      {"gif"},
                      {{"alpha", {"none", "binary"}}, {"interlace", {"none", "line"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions(f.values["alpha"]) + " +dither -colors 200";
                        if (f.Is("interlace", "line")) f.options += " -interlace Line";
                        f.outputFormat = "GIF";
                      }});
  families.push_back({"sgi",
                      {"sgi", "rgb", "rgba", "bw"},
                      {{"model", {"rgb", "grey"}},
                       {"depth", {"8", "16"}},
                       {"alpha", {"none", "graded"}},
                       {"compress", ListedCompressions({"None", "RLE"})}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions(f.values["alpha"]) + ModelOptions(f.values["model"], !f.Is("alpha", "none")) +
                                    " -depth " + f.values["depth"] + " -compress " + f.values["compress"];
                        f.outputFormat = "SGI";
                        if (f.Is("depth", "16")) f.tolerance = 1;
                      }});
  families.push_back({"jpeg",
                      {"jpg", "jpeg", "jpe", "jfif"},
                      {{"model", {"rgb", "grey", "cmyk"}},
                       {"sampling", {"1x1", "2x1", "2x2"}},
                       {"interlace", {"none", "progressive"}},
                       {"metadata", {"none", "exif", "xmp", "comment", "icc"}},
                       {"orientation", {"1", "3", "6", "8"}}},
                      [](const TValues& v) { return v.at("model") != "grey" || v.at("sampling") == "1x1"; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false) + " -quality 92" +
                                    " -sampling-factor " + f.values["sampling"];
                        if (f.Is("interlace", "progressive")) f.options += " -interlace Plane";
                        f.outputFormat = "JPEG";
                        f.metadata = MetadataOptions(f.values["metadata"]) + OrientationOptions(f.values["orientation"]);
                        f.tolerance = 3;
                        f.lossless = false;
                      }});
  families.push_back({"ico",
                      {"ico"},
                      {{"alpha", {"none", "graded"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions(f.values["alpha"]);
                        f.outputFormat = "ICO";
                      }});
  families.push_back({"dcx",
                      {"dcx"},
                      {{"model", {"rgb", "palette"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false);
                        f.outputFormat = "DCX";
                      }});
  families.push_back({"wbmp",
                      {"wbmp"},
                      {{"model", {"bilevel"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions("bilevel", false);
                        f.outputFormat = "WBMP";
                      }});
  families.push_back({"jpeg2000",
                      {"jp2", "j2k"},
                      {{"container", {"JP2", "J2K"}}, {"model", {"rgb", "grey"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false) + " -quality 0";
                        f.outputFormat = f.values["container"];
                        f.extension = f.Is("container", "JP2") ? "jp2" : "j2k";
                      }});
  // Files other tools write, from what convert writes for them.
  families.push_back({"cjpeg",
                      {"jpg", "jpeg", "jpe", "jfif"},
                      {{"model", {"rgb", "grey"}},
                       {"coding", {"huffman", "progressive", "arithmetic"}},
                       {"restart", {"none", "rows", "blocks"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false);
                        f.outputFormat = f.Is("model", "grey") ? "PGM" : "PPM";
                        f.tool = "cjpeg -quality 92";
                        if (f.Is("model", "grey")) f.tool += " -grayscale";
                        if (f.Is("coding", "progressive")) f.tool += " -progressive";
                        if (f.Is("coding", "arithmetic")) f.tool += " -arithmetic";
                        if (f.Is("restart", "rows")) f.tool += " -restart 1";
                        if (f.Is("restart", "blocks")) f.tool += " -restart 3B";
                        f.tool += " -outfile {out} {in}";
                        f.tolerance = 3;
                        f.lossless = false;
                      }});
  families.push_back({"gifsicle",
                      {"gif"},
                      {{"interlace", {"none", "line"}},
                       {"transparency", {"none", "index"}},
                       {"frames", {"1", "2"}},
                       {"palette", {"global", "local"}}},
                      [](const TValues& v) { return v.at("palette") == "global" || v.at("frames") == "2"; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + " +dither -colors 200";
                        f.outputFormat = "GIF";
                        f.tool = "gifsicle";
                        if (f.Is("interlace", "line")) f.tool += " --interlace";
                        if (f.Is("transparency", "index")) f.tool += " --transparent 0";
                        f.tool += " {in}";
                        // A second frame of other colours keeps a palette of its own.
                        if (f.Is("palette", "local")) f.tool = "convert {in} -negate {in}.other.gif && " + f.tool + " {in}.other.gif";
                        else if (f.Is("frames", "2")) f.tool += " {in}";
                        f.tool += " > {out}";
                      }});
  families.push_back({"opj",
                      {"jp2", "j2k"},
                      {{"container", {"jp2", "j2k"}},
                       {"model", {"rgb", "grey"}},
                       {"mode", {"lossless", "lossy"}},
                       {"layout", {"plain", "tiles"}},
                       {"order", {"LRCP", "RPCL"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false);
                        f.outputFormat = f.Is("model", "grey") ? "PGM" : "PPM";
                        f.extension = f.values["container"];
                        // Three resolutions: the default five need more than a 16-pixel tile.
                        f.tool = "opj_compress -i {in} -o {out} -n 3 -p " + f.values["order"];
                        if (f.Is("mode", "lossy")) f.tool += " -r 10", f.tolerance = 3, f.lossless = false;
                        if (f.Is("layout", "tiles")) f.tool += " -t 16,16";
                        f.tool += " > /dev/null";
                      }});
  families.push_back({"tiffcp",
                      {"tif", "tiff"},
                      {{"model", {"rgb", "grey"}},
                       {"compress", {"None", "LZW", "Zip", "PackBits", "JPEG"}},
                       {"fill", {"msb", "lsb"}},
                       {"layout", {"strips", "tiles", "planar"}}},
                      [](const TValues& v) {
                        if (v.at("layout") == "planar" && (v.at("model") == "grey" || v.at("compress") == "JPEG"))
                          return false;
                        return true;
                      },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false) + " -depth 8 -compress None";
                        f.outputFormat = "TIFF";
                        std::string compress = f.values["compress"];
                        for (char& c : compress) c = char(std::tolower(uint8_t(c)));
                        f.tool = "tiffcp -c " + compress;
                        if (f.Is("fill", "lsb")) f.tool += " -f lsb2msb";
                        // JPEG strips hold whole rows of blocks.
                        if (f.Is("layout", "strips")) f.tool += " -r 16";
                        if (f.Is("layout", "tiles")) f.tool += " -t -w 16 -l 16";
                        if (f.Is("layout", "planar")) f.tool += " -p separate";
                        f.tool += " {in} {out}";
                        // What the TIFF family's rows state of every file, so that its judgements apply.
                        f.values["alpha"] = "none";
                        f.values["depth"] = "8";
                        if (f.Is("compress", "JPEG")) f.tolerance = 6, f.lossless = false;
                      }});
  families.push_back({"dicom",
                      {"dcm", "dic", "dicom"},
                      {{"input", {"BMP", "JPEG"}}, {"model", {"rgb", "grey"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + ModelOptions(f.values["model"], false);
                        // The first version's header: img2dcm takes no other.
                        f.outputFormat = f.Is("input", "BMP") ? "BMP3" : "JPEG";
                        if (f.Is("input", "JPEG")) f.options += " -quality 92", f.tolerance = 3, f.lossless = false;
                        f.tool = "img2dcm -i " + f.values["input"] + " {in} {out}";
                      }});
  // Sixteen grey levels, black and white among them, in the four-bit files netpbm writes.
  families.push_back({"netpbm-levels",
                      {"bmp", "pcx", "gif"},
                      {{"format", {"bmp", "pcx", "gif"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + " -colorspace Gray -auto-level -posterize 16";
                        f.outputFormat = "PGM";
                        f.extension = f.values["format"];
                        f.tool = NetpbmWriter(f.values["format"], "4");
                      }});
  // One colour, or two, neither black nor white, in the one-bit files netpbm writes: the
  // palette's colours stand, not a threshold's black and white.
  families.push_back({"netpbm-one-bit",
                      {"bmp", "png", "pcx"},
                      {{"colours", {"1", "2"}}, {"format", {"bmp", "png", "pcx"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + (f.Is("colours", "1") ? " -fill blue -colorize 100"
                                                                                : " -colorspace Gray -threshold 50% "
                                                                                  "-type TrueColor +level-colors navy,yellow");
                        f.outputFormat = "PPM";
                        f.extension = f.values["format"];
                        f.tool = NetpbmWriter(f.values["format"], "1");
                      }});
  // A picture placed inside a larger logical screen, away from its corner.
  families.push_back({"gif-placed",
                      {"gif"},
                      {{"position", {"4,6", "0,9", "11,0"}}, {"interlace", {"none", "line"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions("none") + " +dither -colors 200";
                        f.outputFormat = "GIF";
                        f.tool = "gifsicle --logical-screen 50x40 --position " + f.values["position"];
                        if (f.Is("interlace", "line")) f.tool += " --interlace";
                        f.tool += " {in} > {out}";
                      }});
  // RLE8 rows of odd widths, whose padding convert carries inside the runs, and an even width.
  families.push_back({"bmp-rle-widths",
                      {"bmp", "dib"},
                      {{"width", {"1", "3", "67", "68"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        // More than sixteen colours, or the file would have four bits a pixel.
                        f.options = AlphaOptions("none") + " -resize " + f.values["width"] +
                                    "x23! +dither -colors 200 -compress RLE";
                        f.outputFormat = "BMP3";
                        // convert misreads the top rows of its one-pixel-wide file, and the
                        // picture it keeps beside it differs from the palette it wrote by a level.
                        if (f.Is("width", "1")) f.tolerance = 1;
                      }});
  // A palette whose entries carry an alpha each (a tRNS chunk), at four bits and at eight.
  families.push_back({"png-palette-alpha",
                      {"png"},
                      {{"depth", {"4", "8"}}, {"alpha", {"binary", "graded"}}},
                      [](const TValues&) { return true; },
                      [](TVariant& f) {
                        f.options = AlphaOptions(f.values["alpha"]) + " +dither -colors " +
                                    (f.Is("depth", "4") ? "12" : "64") + " -type PaletteAlpha";
                        f.outputFormat = "PNG";
                      }});
  return families;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// What convert writes for a variant: the file itself, or what another tool makes it from.
std::string ConvertWrites(const TVariant& v) {
  if (v.tool.empty()) return v.name;
  std::string format = v.outputFormat;
  for (char& c : format) c = char(std::tolower(uint8_t(c)));
  return v.name + ".source." + format;
}

}  // namespace

// The source picture: 37 x 23 colours in runs and ramps, alpha 0 in the first column, 255 in
// the last and graded between.
test_files::Bytes SourcePAM() {
  const int32_t width = 37, height = 23;
  test_files::Bytes pam = test_files::ToBytes("P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " +
                                              std::to_string(height) + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const bool run = x < 9;
      pam.insert(pam.end(), {uint8_t(run ? 40 + y * 5 : x * 7), uint8_t(run ? 200 : y * 11),
                             uint8_t(run ? 90 : (x * y + 40) & 255),
                             uint8_t(x == 0 ? 0 : x == width - 1 ? 255 : (19 * x + 7 * y) & 255)});
    }
  return pam;
}

std::vector<TVariant> VariantsFor(const std::vector<std::string>& extensions, std::vector<std::string>* unwritten) {
  std::vector<TVariant> variants;
  std::set<std::string> covered;
  auto listed = [&](const std::string& extension) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
  };
  for (const TFamily& family : Families()) {
    std::string extension;
    for (const std::string& e : family.extensions)
      if (listed(e)) {
        if (extension.empty()) extension = e;
        covered.insert(e);
      }
    if (extension.empty()) continue;
    int32_t index = 0;
    for (const TValues& values : Pairwise(family.axes, family.valid)) {
      TVariant variant;
      variant.family = family.name;
      variant.extension = extension;
      variant.values = values;
      family.shape(variant);
      if (!listed(variant.extension)) continue;
      covered.insert(variant.extension);
      variant.name = family.name + "-" + std::to_string(index++) + "." + variant.extension;
      variants.push_back(std::move(variant));
    }
  }
  if (unwritten) {
    unwritten->clear();
    for (const std::string& e : extensions)
      if (!covered.count(e)) unwritten->push_back(e);
  }
  return variants;
}

TMadeVariants MakeVariantFiles(std::vector<std::string> extensions) {
  for (std::string& extension : extensions)
    for (char& c : extension) c = char(std::tolower(uint8_t(c)));
  TMadeVariants made;
  made.variants = VariantsFor(extensions, &made.unwritten);
  made.folder = test_files::MakeTempDir();
  MakeFiles(made.folder, made.variants, &made.said);
  return made;
}

void MakeFiles(const std::string& folder, const std::vector<TVariant>& variants, std::string* said) {
  test_files::WriteFileBytes(folder + "/source.pam", SourcePAM());
  // Each file from the source in parentheses of its own, so that no setting reaches the next.
  std::string command = "cd " + Quoted(folder) + " && convert -respect-parentheses";
  // Beside each file, the picture it was made to hold, as sRGB at 8 bits.
  for (const TVariant& v : variants)
    command += " \\( source.pam" + v.options + " -write " + v.outputFormat + ":" + Quoted(ConvertWrites(v)) +
               " -colorspace sRGB -depth 8 -write pam:" + Quoted(v.name + ".intended.pam") + " +delete \\)";
  std::string output;
  if (test_files::RunShell(command + " xc:white null: 2>&1", &output) != 0) {
    // A file convert failed on stops the run: it and the files after it are made one start
    // each, and a file convert cannot write alone is left out (its row says so).
    for (const TVariant& v : variants) {
      const std::string file = folder + "/" + ConvertWrites(v);
      if (!test_files::ReadFileBytes(file).empty() && output.find(v.name) == std::string::npos) continue;
      if (test_files::RunShell("cd " + Quoted(folder) + " && convert source.pam" + v.options + " " + v.outputFormat +
                               ":" + Quoted(ConvertWrites(v)) + " > /dev/null 2>&1") != 0)
        std::remove(file.c_str());
    }
  }
  // The other tools' files, one shell for them all; a file a tool fails on is left out.
  std::string tools;
  for (const TVariant& v : variants) {
    if (v.tool.empty()) continue;
    std::string line = v.tool;
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{in}", Quoted(ConvertWrites(v))}, {"{out}", Quoted(v.name)}})
      for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + value.size()))
        line.replace(at, mark.size(), value);
    tools += "(" + line + ") || rm -f " + Quoted(v.name) + "; ";
  }
  if (!tools.empty()) {
    std::string toolOutput;
    test_files::RunShell("cd " + Quoted(folder) + " && { " + tools + "} 2>&1", &toolOutput);
    output += toolOutput;
  }
  std::string edits;
  for (const TVariant& v : variants)
    if (!v.metadata.empty()) edits += (edits.empty() ? " " : " -execute ") + v.metadata + " " + Quoted(v.name);
  if (!edits.empty()) {
    std::string edited;
    // exiftool goes on past a file it cannot edit, and says so.
    test_files::RunShell("cd " + Quoted(folder) + " && exiftool" + edits + " -common_args -q -q -m -overwrite_original 2>&1",
                         &edited);
    output += edited;
  }
  if (said) *said = output;
}

std::vector<TDecodedPicture> ToolDecodes(const std::string& folder, const std::vector<std::string>& names) {
  // The first image of each file (a layered one's merged picture), as sRGB at 8 bits; a PSD's
  // merged colour as stored (convert would otherwise take it as blended with white). Targa
  // files by netpbm: convert reads the rows of its own files in the order it wrote them,
  // against what their header says.
  auto targa = [](const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0;
  };
  // DICOM files by dcmtk's own decoder, which reads every kind img2dcm writes; convert reads
  // few of them.
  auto dicom = [](const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".dcm") == 0;
  };
  std::string command = "cd " + Quoted(folder) + " && convert -respect-parentheses -define psd:alpha-unblend=off";
  std::string netpbm = "cd " + Quoted(folder) + " && true";
  for (const std::string& name : names) {
    if (dicom(name)) {
      netpbm += " && { dcmj2pnm " + Quoted(name) + " " + Quoted(name + ".tool.pam") + " || true; }";
      continue;
    }
    if (targa(name)) {
      netpbm += " && tgatoppm -alphaout=" + Quoted(name + ".alpha.pgm") + " " + Quoted(name) + " > " +
                Quoted(name + ".tool.pam");
      continue;
    }
    command += " \\( " + Quoted(name + "[0]") + " -colorspace sRGB -depth 8 -write pam:" + Quoted(name + ".tool.pam") +
               " +delete \\)";
  }
  if (test_files::RunShell(command + " xc:white null: > /dev/null 2>&1") != 0) {
    // A file convert cannot read stops the run: the files after it are decoded one start each.
    for (const std::string& name : names)
      if (!targa(name) && !dicom(name) && test_files::ReadFileBytes(folder + "/" + name + ".tool.pam").empty())
        test_files::RunShell("cd " + Quoted(folder) + " && convert -define psd:alpha-unblend=off " + Quoted(name + "[0]") +
                             " -colorspace sRGB -depth 8 pam:" + Quoted(name + ".tool.pam") + " > /dev/null 2>&1");
  }
  test_files::RunShell(netpbm + " 2>/dev/null");
  std::vector<TDecodedPicture> decodes;
  for (const std::string& name : names) {
    const std::string base = folder + "/" + name;
    decodes.push_back(independent_decode::ParsePortableMap(test_files::ReadFileBytes(base + ".tool.pam")));
    // netpbm gives a Targa file without alpha an alpha map of 0 only: such a map is no alpha.
    TDecodedPicture alpha = independent_decode::ParsePortableMap(test_files::ReadFileBytes(base + ".alpha.pgm"));
    bool anyAlpha = false;
    for (size_t i = 0; i < alpha.rgba.size(); i += 4) anyAlpha = anyAlpha || alpha.rgba[i] != 0;
    if (targa(name) && decodes.back().Valid() && anyAlpha)
      independent_decode::TakeAlphaMap(decodes.back(), test_files::ReadFileBytes(base + ".alpha.pgm"));
  }
  return decodes;
}

std::vector<TDecodedPicture> IntendedPictures(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<TDecodedPicture> pictures;
  for (const std::string& name : names)
    pictures.push_back(
        independent_decode::ParsePortableMap(test_files::ReadFileBytes(folder + "/" + name + ".intended.pam")));
  return pictures;
}

std::vector<std::string> CheckerComplaints(const std::string& folder, const std::vector<std::string>& names) {
  static const std::string kRefused = "@@@ the checker refuses the file";
  // Each checker's command for a file "{f}"; gifsicle reads the whole picture only to write it.
  static const std::pair<const char*, const char*> kCheckers[] = {
      {".png", "pngcheck -q {f}"},
      {".gif", "gifsicle {f} -o /dev/null"},
      {".tif", "tiffinfo -D {f}"},
      {".tiff", "tiffinfo -D {f}"},
      // djpeg, which reads CMYK too (jpeginfo asks its library for RGB, which CMYK cannot give).
      {".jpg", "djpeg -outfile /dev/null {f}"},
  };
  std::string command = "cd " + Quoted(folder) + " && true";
  std::vector<bool> checked;
  for (const std::string& name : names) {
    std::string line;
    for (const auto& [extension, checker] : kCheckers) {
      const size_t length = std::string(extension).size();
      if (name.size() > length && name.compare(name.size() - length, length, extension) == 0 &&
          test_files::HaveTool(std::string(checker).substr(0, std::string(checker).find(' '))))
        line = checker;
    }
    checked.push_back(!line.empty());
    if (line.empty()) continue;
    line.replace(line.find("{f}"), 3, Quoted(name));
    command += "; { " + line + "; } > " + Quoted(name + ".check") + " 2>&1 || echo '" + kRefused + "' >> " +
               Quoted(name + ".check");
  }
  test_files::RunShell(command);
  std::vector<std::string> complaints;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string said =
        checked[i] ? test_files::ToText(test_files::ReadFileBytes(folder + "/" + names[i] + ".check")) : "";
    // The end of what it said, where its complaint stands (tiffinfo dumps the directory first).
    const size_t end = said.find(kRefused);
    complaints.push_back(end == std::string::npos ? "" : said.substr(end > 400 ? end - 400 : 0, std::min<size_t>(end, 400)));
  }
  return complaints;
}

std::vector<std::string> ToolFields(const std::string& folder, const std::vector<std::string>& names) {
  static const std::string kEnd = "@@@ the file is done";
  std::string command = "cd " + Quoted(folder) + " && exiftool";
  for (size_t i = 0; i < names.size(); ++i)
    command += (i ? " -execute" : "") + std::string(" -G1 -a -n -args ") + Quoted(names[i]) + " -echo3 '" + kEnd + "'";
  std::string output;
  test_files::RunShell(command + " 2>/dev/null", &output);
  std::vector<std::string> fields;
  for (size_t at = 0, end; (end = output.find(kEnd + "\n", at)) != std::string::npos; at = end + kEnd.size() + 1)
    fields.push_back(output.substr(at, end - at));
  fields.resize(names.size());
  return fields;
}

std::string FieldValue(const std::string& fields, const std::string& groupAndTag) {
  const std::string key = "-" + groupAndTag + "=";
  const size_t at = ("\n" + fields).find("\n" + key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  std::string value = fields.substr(start, fields.find('\n', start) - start);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

std::vector<std::string> LostFields(const std::string& before, const std::string& after) {
  // What says how the pixels are stored, and what tells one file from another.
  // What says how the pixels are stored or shown (the layers and channels of a PSD, the
  // palette indexes of a GIF, a PNG's gamma, chromaticities and the background its writer
  // states, the density a JPEG writer states), when the file was written, and which file it is.
  static const char* const kStorage[] = {
      "ExifTool:", "System:", "File:", "Composite:", "Photoshop:", "JFIF:", "Jpeg2000:", "GIF:", ":ImageWidth=",
      ":ImageHeight=", ":BitsPerSample=", ":Compression=", ":PhotometricInterpretation=", ":StripOffsets=",
      ":RowsPerStrip=", ":StripByteCounts=", ":PlanarConfiguration=", ":SamplesPerPixel=", ":FillOrder=", ":ColorMap=",
      ":Predictor=", ":BitDepth=", ":ColorType=", ":Filter=", ":Interlace=", ":TileWidth=", ":TileLength=",
      ":TileOffsets=", ":TileByteCounts=", ":ExtraSamples=", ":SampleFormat=", ":ThumbnailOffset=",
      ":ThumbnailLength=", ":InkSet=", ":T4Options=", ":T6Options=", ":ComponentsConfiguration=", ":JPEGTables=",
      ":PreviewImage", ":YCbCrSubSampling=", ":ReferenceBlackWhite=", "PNG:Gamma=", "PNG:WhitePoint", "PNG:Red", "PNG:Green", "PNG:Blue",
      "PNG:BackgroundColor=", "PNG:Palette=", "PNG:ModifyDate=",
      // The IPTC writer states the record version it writes.
      "IPTC:ApplicationRecordVersion="};
  // A value that is what a reader takes when the field is absent.
  static const char* const kDefaults[] = {"IFD0:Orientation=1"};
  // The EXIF writer states the resolution in inches: a resolution without a unit is written so.
  const bool noUnit = before.find("-IFD0:ResolutionUnit=1\n") != std::string::npos;
  // Numbers stored as fractions come back as other fractions of nearly the same value.
  auto sameNumbers = [](const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    double p = 0, q = 0;
    int count = 0;
    while (x >> p) {
      if (!(y >> q) || std::abs(p - q) > 1e-6 * std::max(1.0, std::abs(p))) return false;
      ++count;
    }
    return count > 0 && !(y >> q) && x.eof();
  };
  std::vector<std::string> lost;
  std::istringstream lines(before);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (line.empty() || equals == std::string::npos) continue;
    const bool stored = std::any_of(std::begin(kStorage), std::end(kStorage), [&](const char* part) {
      const size_t at = line.find(part);
      return at != std::string::npos && at < equals;
    });
    const bool byDefault = std::any_of(std::begin(kDefaults), std::end(kDefaults), [&](const char* field) {
      return line == "-" + std::string(field) && after.find("-" + line.substr(1, line.find('=')) ) == std::string::npos;
    });
    const std::string key = line.substr(0, equals + 1);
    const bool unitless = noUnit && (key == "-IFD0:ResolutionUnit=" || key == "-IFD0:XResolution=" ||
                                     key == "-IFD0:YResolution=");
    if (stored || byDefault || unitless || ("\n" + after).find("\n" + line + "\n") != std::string::npos) continue;
    const size_t at = ("\n" + after).find("\n" + key);
    if (at != std::string::npos) {
      const std::string value = after.substr(at + key.size(), after.find('\n', at) - at - key.size());
      if (sameNumbers(line.substr(equals + 1), value)) continue;
    }
    lost.push_back(line);
  }
  return lost;
}

std::string Difference(const TDecodedPicture& tool, const TDecodedPicture& got, int32_t tolerance,
                       int32_t alphaTolerance) {
  if (!tool.Valid()) return "the tool could not decode it";
  if (!got.Valid()) return "nothing decoded";
  if (tool.width != got.width || tool.height != got.height)
    return "size " + std::to_string(got.width) + " x " + std::to_string(got.height) + ", the tool's " +
           std::to_string(tool.width) + " x " + std::to_string(tool.height);
  int32_t worst = 0, worstAlpha = 0;
  size_t at = 0, alphaAt = 0;
  for (size_t i = 0; i < tool.rgba.size(); i += 4) {
    const int32_t alphaError = tool.hasAlpha ? std::abs(tool.rgba[i + 3] - got.rgba[i + 3]) : 0;
    if (alphaError > worstAlpha) worstAlpha = alphaError, alphaAt = i;
    if (tool.hasAlpha && tool.rgba[i + 3] == 0) continue;
    for (size_t k = 0; k < 3; ++k) {
      const int32_t error = std::abs(tool.rgba[i + k] - got.rgba[i + k]);
      if (error > worst) worst = error, at = i;
    }
  }
  auto pixel = [&](const TDecodedPicture& p, size_t i) {
    return std::to_string(p.rgba[i]) + "," + std::to_string(p.rgba[i + 1]) + "," + std::to_string(p.rgba[i + 2]) +
           "," + std::to_string(p.rgba[i + 3]);
  };
  auto place = [&](size_t i) {
    return std::to_string(i / 4 % size_t(tool.width)) + "," + std::to_string(i / 4 / size_t(tool.width));
  };
  if (worst > tolerance)
    return "colour off by " + std::to_string(worst) + " at " + place(at) + ": " + pixel(got, at) + ", the tool's " +
           pixel(tool, at);
  if (worstAlpha > alphaTolerance)
    return "alpha off by " + std::to_string(worstAlpha) + " at " + place(alphaAt) + ": " + pixel(got, alphaAt) +
           ", the tool's " + pixel(tool, alphaAt);
  return "";
}

}  // namespace file_variants
