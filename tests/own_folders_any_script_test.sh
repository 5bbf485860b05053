#!/usr/bin/env bash
# A program installed (or a repository cloned and built) under folders named in Cyrillic and
# Japanese, started from there by a user whose name is in those scripts: a copy of the runtime's
# test program in such folders, run from them under code pages that lack some of their letters,
# finds its own file, the folder it was started in and the files named on its command line (the
# OwnFoldersOfAnyScript cases); the build's skin packer packs a skin folder there into a
# container there.
#   own_folders_any_script_test.sh PROGRAM PACKER SKIN
# (the build's vcl_runtime_tests.exe, its pack_skin.exe, and the internal skin's folder)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?the runtime test program}
packer=${2:?the skin packer}
skin=${3:?a skin folder}
prefix=${WINEPREFIX:?a prefix for the runs}
: "${MERGEON_WINEPREFIX_BASE:?a ready prefix to clone for each run}"
work=$(mktemp -d)
folder="$work/Проекты/画像"
cleanup() {
  for made in "$prefix"-*; do
    [ -d "$made" ] && WINEPREFIX="$made" timeout 20 wineserver -k >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$folder"
cp "$program" "$program.so" "$folder/" || { echo "FAIL: cannot copy the program"; exit 1; }
copy="$folder/$(basename "$program")"
# Files of every script in the folder, given to the program by name on its command line.
named=("Ωμέγα.bmp" "東京.bmp" "Łódź.bmp" "Grüße ё.bmp" "smile 😀.bmp")
for name in "${named[@]}"; do : > "$folder/$name"; done

failures=0
# row: LOCALE CODE_PAGE USER (the user's name, which the platform names the profile folder by)
run_row() {
  local locale=$1 code_page=$2 user=$3
  # A prefix for each locale: the platform keeps settings of the code page it ran under.
  if ! (cd "$folder" && USER=$user LOGNAME=$user WINEPREFIX="$prefix-$code_page" \
          "$root/tools/with-locale" "$locale" "$code_page" \
          "$root/tools/wine-test" "$copy" --gtest_filter='OwnFoldersOfAnyScript.*' "${named[@]}"); then
    echo "FAIL: $locale ($code_page) as $user"
    failures=$((failures + 1))
  fi
}
# A Western code page lacks both scripts; Russia's lacks the Japanese folder; Japan's has both
# but not the Polish and accented names the cases make.
run_row de_DE.UTF-8 1252 "иван"
run_row ru_RU.UTF-8 1251 "山田"
run_row ja_JP.UTF-8 932 "山田"
# The build's step that packs the internal skin, in a tree cloned under such folders.
cp -r "$skin" "$folder/skin"
if ! WINEPREFIX="$prefix-1252" "$root/tools/with-locale" de_DE.UTF-8 1252 \
       "$root/tools/wine-test" "$packer" "$folder/skin" "$folder/skin.asz" || [ ! -s "$folder/skin.asz" ]; then
  echo "FAIL: the skin packer under the folders"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] || exit 1
echo "own folders of any script: passed"
