#include "vcl/graphics/desktop_fonts.h"

namespace vcl {

namespace {

// The character set of the code page the user's locale gives: the font mapper then takes a
// face that has the locale's letters (the system's default set keeps a face by its name alone,
// and one that lacks Greek, say, kept it).
BYTE LocalesCharset() {
  CHARSETINFO info{};
  if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<ULONG_PTR>(GetACP())), &info, TCI_SRCCODEPAGE))
    return ANSI_CHARSET;
  return BYTE(info.ciCharset);
}

template <class LogFont>
void TakeTheLocalesCharset(LogFont& font) {
  if (font.lfCharSet == ANSI_CHARSET) font.lfCharSet = LocalesCharset();
}

template <class Metrics>
void TakeTheLocalesCharsets(Metrics& metrics) {
  TakeTheLocalesCharset(metrics.lfCaptionFont);
  TakeTheLocalesCharset(metrics.lfSmCaptionFont);
  TakeTheLocalesCharset(metrics.lfMenuFont);
  TakeTheLocalesCharset(metrics.lfStatusFont);
  TakeTheLocalesCharset(metrics.lfMessageFont);
}

}  // namespace

bool DesktopNonClientMetrics(NONCLIENTMETRICSW& metrics) {
  metrics = NONCLIENTMETRICSW{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  TakeTheLocalesCharsets(metrics);
  return true;
}

bool DesktopNonClientMetrics(NONCLIENTMETRICSA& metrics) {
  metrics = NONCLIENTMETRICSA{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  TakeTheLocalesCharsets(metrics);
  return true;
}

bool DesktopIconTitleFont(LOGFONTA& font) {
  font = LOGFONTA{};
  if (!SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0)) return false;
  TakeTheLocalesCharset(font);
  return true;
}

}  // namespace vcl
