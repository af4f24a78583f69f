#!/usr/bin/env bash
# Builds the libFuzzer targets with Debian's clang and runs each in turn:
#   index_reader_fuzz   the browser cache's index reader on hostile index files
#   link_rewrite_fuzz   one-pass link rewriting against the forms replaced one pass after
#                       the other (a differential target: any difference is a crash)
#   archive_import_fuzz the web-archive reader on any bytes as a WARC file or WACZ package
#   FUZZ_SECONDS  how long to run each target (default 600)
#   FUZZ_JOBS     parallel fuzzing jobs (default 1)
#   FUZZ_OUT      work folder for the binaries, the corpora and crash files (default build-fuzz)
#   FUZZ_TARGETS  which targets to run (default: all three)
# Seeds: the real index.dat samples when present, the seeds kept in the tree and every
# earlier crash kept as a regression input. A crash stops the run and leaves crash-* files
# in FUZZ_OUT/crashes/<target>; add each index one to tests/platform/hostile_index_files/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
targets=${FUZZ_TARGETS:-"index_reader_fuzz link_rewrite_fuzz archive_import_fuzz"}
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root")

# The index format's own files; where the cache lies (cache_location.cc) needs the runtime and
# plays no part in reading an index.
urlcache_sources=()
for f in "$root"/platform/urlcache/*.cc; do
  [ "$(basename "$f")" = cache_location.cc ] || urlcache_sources+=("$f")
done
# The cache writer's header handling uses the runtime's text primitives, which need the rest of
# its base.
runtime_base_sources=("$root"/runtime/{text,text_list,gbk,runtime_error,system_texts,native_path,cache_paths,executable_folder,write_all,temporary_folder,home_folder}.cc)

build_index_reader_fuzz() {
  clang++-14 "${flags[@]}" "$root"/platform/urlcache/fuzz/index_reader_fuzz.cc \
    "${urlcache_sources[@]}" "${runtime_base_sources[@]}" -o "$out/index_reader_fuzz"
  seeds=("$root/platform/urlcache/fuzz/seeds" "$root/tests/platform/hostile_index_files"
         "$root/tests/data/index-dat")
  max_len=65536
}

build_archive_import_fuzz() {
  # The web-archive reader: any bytes as a WARC file or WACZ package, read into a browser cache.
  local archive_sources=("$root"/archive/{archive_import,byte_source,warc_reader,payload_decoder,digest_check,http_head,warc_time}.cc)
  clang++-14 "${flags[@]}" "$root"/archive/fuzz/archive_import_fuzz.cc "${archive_sources[@]}" \
    "${urlcache_sources[@]}" "${runtime_base_sources[@]}" -lzip -lz -lcrypto \
    -o "$out/archive_import_fuzz"
  seeds=("$root/archive/fuzz/seeds")
  max_len=65536
}

build_link_rewrite_fuzz() {
  # The rewriting and the texts its forms come from.
  clang++-14 "${flags[@]}" "$root"/capture/fuzz/link_rewrite_fuzz.cc \
    "$root"/capture/link_rewrite.cc "$root"/capture/link_scan.cc \
    "$root"/runtime/text.cc "$root"/runtime/text_list.cc "$root"/runtime/system_texts.cc \
    "$root"/runtime/gbk.cc "$root"/runtime/runtime_error.cc -o "$out/link_rewrite_fuzz"
  seeds=("$root/capture/fuzz/seeds")
  max_len=4096
}

status=0
for target in $targets; do
  mkdir -p "$out/$target-corpus" "$out/crashes/$target"
  "build_$target"
  for s in "${seeds[@]}"; do
    [ -d "$s" ] || continue
    find "$s" -maxdepth 1 -type f ! -name '*.txt' ! -name '*.md' -exec cp -n {} "$out/$target-corpus/" \;
  done
  echo "Fuzzing $target for ${seconds}s with ${jobs} job(s); crashes go to $out/crashes/$target"
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  (cd "$out" && "./$target" -max_len="$max_len" -max_total_time="$seconds" "${parallel[@]}" \
    -artifact_prefix="$out/crashes/$target/" -print_final_stats=1 "$target-corpus") || status=$?
  if compgen -G "$out/crashes/$target/*" >/dev/null; then
    echo "Fuzzing $target found inputs that fail, in $out/crashes/$target:" >&2
    ls -l "$out/crashes/$target" >&2
    status=1
  fi
done
exit $status
