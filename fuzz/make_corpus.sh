#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets from a small synthesized dataset.
#   fuzz/make_corpus.sh BUILD_DIR
# BUILD_DIR holds tools/tabulon_synth; the seeds go to BUILD_DIR/fuzz-corpus/<target>/.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "$1" && pwd)"
synth="$build_dir/tools/tabulon_synth"
corpus="$build_dir/fuzz-corpus"
work="$build_dir/fuzz-seed-datasets"

rm -rf "$work"
mkdir -p "$work"
for target in info_line event_pair event_decoder sampled_converter grouped_table conversion; do
  mkdir -p "$corpus/${target}_fuzzer"
done
"$synth" --out "$work/streams" --duration 12 --recordings 2 --seed 7 >/dev/null
"$synth" --out "$work/tables" --duration 12 --recordings 1 --seed 8 --event-tables >/dev/null

# The catalog position of a channel, as the converter targets' first byte chooses it.
catalog_index() {  # CATALOG_SOURCE NAME
  grep -o '^ *{"[A-Za-z0-9_]*"' "$source_dir/src/catalog/$1" | tr -d ' {"' | grep -nx "$2" | cut -d: -f1 |
    awk '{ print $1 - 1 }' || true
}
byte() { printf "\\x$(printf '%02x' "$1")"; }
# The first N bytes of a sample file's samples, after its 44-byte header. The reader takes its whole
# input, so no writer of the pipeline can die of SIGPIPE (which pipefail would turn into a failure).
samples() { head -c $((44 + $2)) "$1" | tail -c +45; }  # FILE N
# Flags byte, then the time offset: a choice byte and eight value bytes (2^32 ticks).
control() { byte "$1"; printf '\x03\x00\x00\x00\x00\x01\x00\x00\x00'; }

# info.json lines, one seed each.
n=0
while IFS= read -r line; do
  printf '%s\n' "$line" > "$corpus/info_line_fuzzer/line_$((n += 1))"
done < <(cat "$work"/streams/info.json "$work"/streams/record_*/info.json | sort -u)

# Event tables.
for table in "$work"/tables/record_1/*_position.csv; do
  head -c 4096 "$table" > "$corpus/event_pair_fuzzer/$(basename "$table")"
done

# Event streams: channel, flags (header row), time offset, stream.
for stream in "$work"/streams/record_1/*.hxd; do
  name=$(basename "$stream" .hxd)
  index=$(catalog_index event_catalog.h "$name")
  [[ -n "$index" ]] || continue
  { byte "$index"; control 1; head -c 1600 "$stream"; } > "$corpus/event_decoder_fuzzer/$name"
done

# Sampled channels: channel, flags (header row; -addquality for the two with quality files),
# time offset, samples without their file header (the target puts one before them).
for raw in "$work"/streams/record_1/*.wav; do
  name=$(basename "$raw" .wav)
  index=$(catalog_index sampled_catalog.h "$name")
  [[ -n "$index" ]] || continue
  flags=1
  case "$name" in heart_rate | breathing_rate) flags=3 ;; esac
  { byte "$index"; control "$flags"; samples "$raw" 2048
    if ((flags == 3)); then samples "$work/streams/record_1/${name}_quality.wav" 2048; fi
  } > "$corpus/sampled_converter_fuzzer/$name"
done

# The grouped table: all fourteen channels, then the six vital ones, each file's samples in turn.
grouped_seed() {  # MASK_LOW MASK_HIGH NAME...
  local low=$1 high=$2
  shift 2
  byte "$low"; byte "$high"; control 1
  for name in "$@"; do samples "$work/streams/record_1/$name.wav" 24; done
}
grouped_seed 255 63 heart_rate heart_rate_quality breathing_rate breathing_rate_quality minute_ventilation_cl \
  tidal_volume_ml activity cadence temperature_celcius systolic_pressure SPO2 SPO2_quality BATT_ST_CHANNEL_CHAR \
  TEMP_ST_CHANNEL_CHAR > "$corpus/grouped_table_fuzzer/all"
grouped_seed 63 0 heart_rate heart_rate_quality breathing_rate breathing_rate_quality minute_ventilation_cl \
  tidal_volume_ml > "$corpus/grouped_table_fuzzer/vital"

# Whole conversions: the target builds its dataset from any bytes; raw file bytes give it
# realistic file contents.
for raw in QRS.hxd heart_rate.wav respiration_thoracic.wav; do
  head -c 3000 "$work/streams/record_1/$raw" > "$corpus/conversion_fuzzer/$raw"
done
head -c 3000 "$work/tables/record_1/device_position.csv" > "$corpus/conversion_fuzzer/device_position.csv"

rm -rf "$work"
empty=()
for target_corpus in "$corpus"/*; do
  seeds=$(find "$target_corpus" -type f | wc -l)
  echo "$(basename "$target_corpus"): $seeds seeds"
  ((seeds > 0)) || empty+=("$(basename "$target_corpus")")
done
# A target without seeds means a catalog row was not found where this script looks for it.
if ((${#empty[@]})); then
  echo "make_corpus.sh: no seeds for ${empty[*]}" >&2
  exit 1
fi
