#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang in build-fuzz/ and runs each for a short
# while (FUZZ_SECONDS, 60 by default) from a seed corpus: the test fixtures and the
# workbooks the tests build (from build/, when ./test.sh made it). Any crash, hang, leak
# or oversized allocation fails the script and leaves the input in build-fuzz/artifacts/.
# Without clang it says so and succeeds.
#
# `scripts/fuzz.sh --expand` looks for small inputs that make the readers work far beyond
# their size: longer inputs (up to 320 KB), seeds that expand (a line of separators, a
# wide first line over many short ones, cells repeated by their counts), and limits of a
# few hundred MB on the process and on one allocation, so that amplification shows as a
# failure rather than by luck.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
expand=false
if [ "${1:-}" = "--expand" ]; then
  expand=true
fi
if $expand; then
  limits=(-rss_limit_mb=384 -malloc_limit_mb=256 -max_len=327680)
else
  # A single allocation above 256 MiB is a count from the file taken on trust.
  limits=(-rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=65536)
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; skipped"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZDVOJKY_FUZZ=ON -DZDVOJKY_BUILD_APP=OFF -DZDVOJKY_BUILD_TESTS=OFF \
  -DZDVOJKY_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzzers

seeds=build-fuzz/seeds
rm -rf "$seeds" build-fuzz/artifacts
mkdir -p "$seeds"/{xls,text,dbf} build-fuzz/artifacts
cp tests/workbook/data/*.xls "$seeds/xls/"
if [ -x build/tests/workbook/workbook_tests ]; then
  ZDVOJKY_FUZZ_SEEDS="$PWD/$seeds/xls" build/tests/workbook/workbook_tests \
    --gtest_filter='XlsWorkbookTest.*' >/dev/null
  # The package tests write the archives (zip/), the .xlsx parts (xlsx/) and the .ods
  # content (ods/) they read.
  ZDVOJKY_ZIP_SEEDS="$PWD/$seeds" build/tests/workbook/workbook_tests \
    --gtest_filter='ZipWorkbookTest.*' >/dev/null
fi
head -c 4000 examples/adresy.csv >"$seeds/text/adresy.csv"
printf '\xEF\xBB\xBF"a;b";c\r\n"x""y";\r\n' >"$seeds/text/quoted.csv"
printf '\xFF\xFEa\x00;\x00b\x00\r\x00\n\x00' >"$seeds/text/utf16.csv"
cp tests/dbf/data/*.dbf "$seeds/dbf/"
if $expand; then
  head -c 262144 /dev/zero | tr '\0' ';' >"$seeds/text/separators.csv"
  { head -c 65535 /dev/zero | tr '\0' ';'; echo; awk 'BEGIN { for (i = 0; i < 30000; i++)
    printf "a%d;b\n", i % 100 }'; } >"$seeds/text/wide-first-line.csv"
  mkdir -p "$seeds/ods"
  { printf '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    printf 'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    printf 'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body>'
    printf '<office:spreadsheet><table:table table:name="A"><table:table-row '
    printf 'table:number-rows-repeated="100"><table:table-cell table:number-columns-repeated='
    printf '"16384" office:value-type="string"><text:p>'
    head -c 60000 /dev/zero | tr '\0' 'x'
    printf '</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>'
    printf '</office:body></office:document-content>'; } >"$seeds/ods/repeated.xml"
fi
# More seeds a target's own folder may bring (fuzz/seeds/NAME).
for dir in fuzz/seeds/*/; do
  [ -d "$dir" ] || continue
  mkdir -p "$seeds/$(basename "$dir")"
  cp "$dir"* "$seeds/$(basename "$dir")/" 2>/dev/null || true
done

status=0
for target in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target" _fuzzer)
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus" "$seeds/$name"
  echo "fuzz: $name for ${seconds} s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 "${limits[@]}" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" "$seeds/$name" \
      >"build-fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FAILED; see build-fuzz/$name.log and build-fuzz/artifacts/"
    tail -40 "build-fuzz/$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "build-fuzz/$name.log" || true
  fi
done
exit $status
