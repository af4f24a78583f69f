#!/usr/bin/env bash
# Builds the index reader's libFuzzer target with Debian's clang and runs it.
#   FUZZ_SECONDS  how long to run (default 600)
#   FUZZ_JOBS     parallel fuzzing jobs (default 1)
#   FUZZ_OUT      work folder for the binary, the corpus and crash files (default build-fuzz)
# Seeds: the real index.dat samples when present, the seeds kept in the tree and every
# earlier crash kept as a regression input. A crash stops the run and leaves crash-* files
# in FUZZ_OUT/crashes; add each one to tests/platform/hostile_index_files/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
mkdir -p "$out/corpus" "$out/crashes"

# The index format's own files; where the cache lies (cache_location.cc) needs the runtime and
# plays no part in reading an index.
urlcache_sources=()
for f in "$root"/platform/urlcache/*.cc; do
  [ "$(basename "$f")" = cache_location.cc ] || urlcache_sources+=("$f")
done
# The writer's header handling uses the runtime's text primitives, which need the rest of its base.
runtime_base_sources=("$root"/runtime/{text,text_list,gbk,runtime_error,system_texts,native_path,cache_paths,executable_folder,write_all,temporary_folder,home_folder}.cc)
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root"/platform/urlcache/fuzz/index_reader_fuzz.cc "${urlcache_sources[@]}" \
  "${runtime_base_sources[@]}" -o "$out/index_reader_fuzz"

seeds=("$root/platform/urlcache/fuzz/seeds" "$root/tests/platform/hostile_index_files")
seeds+=("$root/tests/data/index-dat")
for s in "${seeds[@]}"; do
  [ -d "$s" ] || continue
  find "$s" -maxdepth 1 -type f ! -name '*.txt' ! -name '*.md' -exec cp -n {} "$out/corpus/" \;
done

echo "Fuzzing the index reader for ${seconds}s with ${jobs} job(s); crashes go to $out/crashes"
cd "$out"
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
status=0
./index_reader_fuzz -max_len=65536 -max_total_time="$seconds" "${parallel[@]}" \
  -artifact_prefix="$out/crashes/" -print_final_stats=1 corpus || status=$?
if compgen -G "$out/crashes/*" >/dev/null; then
  echo "Fuzzing found inputs that fail, in $out/crashes:" >&2
  ls -l "$out/crashes" >&2
  exit 1
fi
[ "$status" -eq 0 ] || exit "$status"

# The web-archive reader: any bytes as a WARC file or WACZ package, read into a browser cache.
#   ARCHIVE_FUZZ_SECONDS  how long to run it (default FUZZ_SECONDS)
archive_seconds=${ARCHIVE_FUZZ_SECONDS:-$seconds}
archive_sources=("$root"/archive/{archive_import,byte_source,warc_reader,payload_decoder,digest_check,http_head,warc_time}.cc)
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root"/archive/fuzz/archive_import_fuzz.cc "${archive_sources[@]}" \
  "${urlcache_sources[@]}" "${runtime_base_sources[@]}" \
  -lzip -lz -lcrypto -o "$out/archive_import_fuzz"
mkdir -p "$out/archive-corpus" "$out/archive-crashes"
find "$root/archive/fuzz/seeds" -maxdepth 1 -type f -exec cp -n {} "$out/archive-corpus/" \;
echo "Fuzzing the archive reader for ${archive_seconds}s; crashes go to $out/archive-crashes"
archive_status=0
./archive_import_fuzz -max_len=65536 -max_total_time="$archive_seconds" "${parallel[@]}" \
  -artifact_prefix="$out/archive-crashes/" -print_final_stats=1 archive-corpus || archive_status=$?
if compgen -G "$out/archive-crashes/*" >/dev/null; then
  echo "Fuzzing found archives that fail, in $out/archive-crashes:" >&2
  ls -l "$out/archive-crashes" >&2
  exit 1
fi
exit $archive_status
