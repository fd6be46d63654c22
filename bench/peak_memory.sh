#!/usr/bin/env bash
# Peak memory (the largest resident set, as /usr/bin/time -v reports it) and
# wall time of each analysis command on a week at 100 Hz, on one thread and
# on eight, at 5 s, 100 ms and 10 ms epochs where the command takes them,
# beside dd bs=1M of the same logs in the same run. Called by "bench/run
# memory"; the week is generated once into bench/data/week-100hz.
#   peak_memory.sh TOOL MAKE_RECORDING DATA_FOLDER
set -u
tool=$1 make_recording=$2 data=$3
week="$data/week-100hz"
if [ ! -f "$week/r0168" ]; then
  rm -rf "$week"
  "$make_recording" "$week" activity --rate 100 --days 7 --records-per-log 36000 >/dev/null || exit 1
fi
given=(--sample-offset 0 --sample-scale 4096)
report_file=$(mktemp)
trap 'rm -f "$report_file"' EXIT
measure() {  # label, then the command
  local label=$1 kb seconds code
  shift
  /usr/bin/time -o "$report_file" -f "%M %e %x" "$@" >/dev/null 2>/dev/null
  read -r kb seconds code < <(tail -1 "$report_file")
  if [ "$code" = 0 ]; then
    printf "| %s | %d | %.1f |\n" "$label" $((kb / 1024)) "$seconds"
  else
    printf "| %s | refused (%s) | |\n" "$label" "$code"
  fi
}
echo "week: $(du -sm "$week" | cut -f1) MiB in $(ls "$week" | wc -l) logs"
echo "| run | peak MiB | seconds |"
echo "| --- | ---: | ---: |"
measure "dd bs=1M of every log" sh -c "cat '$week'/r* | dd of=/dev/null bs=1M"
for jobs in 1 8; do
  for epoch in 5s 100ms 10ms; do
    measure "epochs --epoch $epoch -j $jobs" "$tool" epochs "$week" "${given[@]}" --epoch "$epoch" -j "$jobs" -o /dev/null
    measure "days --epoch $epoch -j $jobs" "$tool" days "$week" "${given[@]}" --epoch "$epoch" -j "$jobs" -o /dev/null
    measure "summary --epoch $epoch -j $jobs" "$tool" summary "$week" "${given[@]}" --epoch "$epoch" -j "$jobs" -o /dev/null
  done
  measure "sleep -j $jobs" "$tool" sleep "$week" "${given[@]}" -j "$jobs" -o /dev/null
  measure "calibrate -j $jobs" "$tool" calibrate "$week" -j "$jobs" -o /dev/null
  measure "samples -j $jobs" "$tool" samples "$week" -j "$jobs" -o /dev/null
done
