#!/bin/sh
# Usage: man_page.sh GROFF PAGE
# Passes if groff, checking the man macros with every warning on, has nothing to say about PAGE.
out=$("$1" -man -ww -z "$2" 2>&1) && [ -z "$out" ] && exit 0
printf '%s\n' "$out" >&2
exit 1
