#!/usr/bin/env bash
# tools/with-locale for an ordinary user on a machine that lacks the locale (a new machine; only
# root may add to the machine's locales): the command runs under the locale all the same, made in
# the user's own folder, and the machine's locales are left as they were. Under root the user is
# `nobody`, with a home made for the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v localedef >/dev/null || { echo "localedef is missing: run tools/install-deps"; exit 1; }
installed=$(locale -a 2>/dev/null)
locale=""
for candidate in fr_FR it_IT pt_BR pl_PL es_ES nl_NL sv_SE cs_CZ fi_FI da_DK; do
  grep -qxF "$candidate.utf8" <<<"$installed" && continue
  [ -f "/usr/share/i18n/locales/$candidate" ] || continue
  locale=$candidate.UTF-8
  break
done
[ -n "$locale" ] || { echo "FAIL: every candidate locale is installed here: none is missing to make"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
# Staged in the run's folder: the clone may lie where the user cannot read (root's home).
cp "$root/tools/with-locale" "$work/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 0755 "$work"
  chown nobody "$work/home"
  as_user=(runuser -u nobody --)
fi
# What the C library made of the locale, as the command sees it.
probe='printf "%s|%s|%s\n" "$(locale charmap)" "$(locale -k territory)" "$MERGEON_EXPECT_CODE_PAGE"'
territory=$(sed -n 's/^territory *"\(.*\)".*/\1/p' "/usr/share/i18n/locales/${locale%%.*}" | head -1)
expected="UTF-8|territory=\"$territory\"|1252"
fail=0
# Twice: making the locale, then finding the one made.
for attempt in making made; do
  output=$("${as_user[@]}" env -u XDG_CACHE_HOME -u LOCPATH HOME="$work/home" \
    "$work/with-locale" "$locale" 1252 sh -c "$probe" 2>&1)
  status=$?
  [ $status -eq 0 ] || { echo "FAIL ($attempt): with-locale $locale exit $status as $("${as_user[@]}" id -un): $output"; fail=1; continue; }
  [ "$output" = "$expected" ] || { echo "FAIL ($attempt): the command did not run under $locale: got '$output', expected '$expected'"; fail=1; }
done
[ "$(locale -a 2>/dev/null)" = "$installed" ] || { echo "FAIL: the machine's locales changed"; fail=1; }
[ $fail -eq 0 ] && echo "an ordinary user runs under $locale, missing from the machine, with no root: passed"
exit $fail
