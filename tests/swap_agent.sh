#!/usr/bin/env bash
# The second user's hand in the swapped-names family (tests/vcl/runtime/
# safe_file_save_swapped_names_test.cpp): run as that user for the whole family, it takes one
# command a line from its standard input and answers each with one line once it is done, so
# that the first user's program acts between two steps of its own and waits on an event.
#   ACTION<TAB>PATH[<TAB>LINK TARGET]
# link, fifo, fifo-held (a FIFO it keeps open for reading and writing, writing nothing), folder:
# renames a thing of its own over PATH; remove: removes PATH; read: tries to read the regular
# file PATH, answering "read" or "refused"; colleague: makes PATH a file of its own, 0664, with
# the bytes of the file LINK TARGET names; release: closes the FIFOs it holds. Any other answer
# is "done", whether the folder let it act or not.
set -u
held=()
while IFS=$'\t' read -r action path target; do
  made="$path.agent"
  answer=done
  rm -rf -- "$made" 2>/dev/null
  case "$action" in
    link) ln -s -- "$target" "$made" && mv -fT -- "$made" "$path" ;;
    fifo) mkfifo -m 0666 -- "$made" && mv -fT -- "$made" "$path" ;;
    fifo-held)
      if mkfifo -m 0666 -- "$made"; then
        exec {writer}<>"$made"
        held+=("$writer")
        mv -fT -- "$made" "$path"
      fi
      ;;
    folder) mkdir -- "$made" && rm -f -- "$path" && mv -T -- "$made" "$path" ;;
    remove) rm -f -- "$path" ;;
    colleague) cp -- "$target" "$made" && chmod 0664 -- "$made" && mv -fT -- "$made" "$path" ;;
    read)
      # Only a regular file is opened: reading never waits.
      answer=refused
      if [ -f "$path" ] && [ ! -L "$path" ] && head -c 1 -- "$path" >/dev/null 2>&1; then answer=read; fi
      ;;
    release)
      for writer in "${held[@]}"; do exec {writer}>&-; done
      held=()
      ;;
  esac >/dev/null 2>&1
  rm -rf -- "$made" 2>/dev/null
  echo "$answer"
done
