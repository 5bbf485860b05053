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
void TakeTheLocalesCharset(LogFont& font, BYTE charset) {
  if (font.lfCharSet == ANSI_CHARSET) font.lfCharSet = charset;
}

// SPI_GETNONCLIENTMETRICS through the narrow or the wide call, its fonts in the locale's set.
template <class Metrics>
bool ReadNonClientMetrics(Metrics& metrics, BOOL(WINAPI* systemParameters)(UINT, UINT, PVOID, UINT)) {
  metrics = Metrics{};
  metrics.cbSize = sizeof metrics;
  if (!systemParameters(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  const BYTE charset = LocalesCharset();
  for (auto* font : {&metrics.lfCaptionFont, &metrics.lfSmCaptionFont, &metrics.lfMenuFont, &metrics.lfStatusFont,
                     &metrics.lfMessageFont})
    TakeTheLocalesCharset(*font, charset);
  return true;
}

}  // namespace

bool DesktopNonClientMetrics(NONCLIENTMETRICSW& metrics) { return ReadNonClientMetrics(metrics, SystemParametersInfoW); }

bool DesktopNonClientMetrics(NONCLIENTMETRICSA& metrics) { return ReadNonClientMetrics(metrics, SystemParametersInfoA); }

bool DesktopIconTitleFont(LOGFONTA& font) {
  font = LOGFONTA{};
  if (!SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0)) return false;
  TakeTheLocalesCharset(font, LocalesCharset());
  return true;
}

}  // namespace vcl
