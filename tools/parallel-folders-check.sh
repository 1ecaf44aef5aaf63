#!/usr/bin/env bash
# Shows that tests started at the same moment never fail for making the same folder: ctest runs a
# program's tests as parallel processes, and on a fresh build folder the folders they share do not
# exist yet. For each case it removes a shared folder, starts four tests that make it, each on a
# core of its own, released together, and counts the rounds in which any of them failed.
#
#   tools/parallel-folders-check.sh [--rounds N] [--build DIR] [CASE...]
#
# CASE is one of the names below (all of them by default). Run it after tools/test.sh, and not
# while that build's tests run: it removes the folders they write into.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=300
build=build-tests
chosen=()

while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        --build) build="$2"; shift 2 ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        *) chosen+=("$1"); shift ;;
    esac
done

build=$(cd "$build" && pwd)
home="$build/tests/home"
settings="$build/tests/settings/ostrevan_settings_tests"
ui="$build/tests/ui/ostrevan_ui_tests"
update="$build/tests/update/ostrevan_update_tests"

# Each case: the folder removed before every round, then four "program test" pairs.
declare -A folder tests
folder[settings]="$home/settings"
tests[settings]="$settings AppSettingsTest.FilesLieInTheXdgConfigurationFolders
$settings AppSettingsTest.FreshUserGetsEveryDefaultAndNoFileIsWritten
$settings AppSettingsTest.UnusableFileGivesDefaultsAndIsLeftAsItIs
$settings AppSettingsTest.FolderInPlaceOfTheFileGivesDefaults"

# The whole test home: the settings tests' folders below it, and other programs' homes of their own.
folder[home]="$home"
tests[home]="$settings AppSettingsTest.FilesLieInTheXdgConfigurationFolders
$settings AppSettingsTest.FreshUserGetsEveryDefaultAndNoFileIsWritten
$update UpdateUrlSafety.OnlyASafeStoredUrlIsOpenedAndItIsTheOpenersOnlyArgument
$ui EditorUpdateBadge.ARecordedVersionShowsOrHidesItAtOnceWithoutARequest"

# The render folder: four small drawings, written at about the same moment after the start.
folder[renders]="$build/ui-renders"
tests[renders]="$ui WidgetsPaint.SvgIconButtonTint
$ui WidgetsPaint.IconButtonGear
$ui WidgetsPaint.ChevronNavButton
$ui WidgetsResizeGrip.HoverDragColoursAndOffsets"

[ ${#chosen[@]} -gt 0 ] || chosen=(settings home renders)

for name in "${chosen[@]}"; do
    [ -n "${folder[$name]:-}" ] || { echo "no case named '$name'" >&2; exit 2; }
    while read -r program test; do
        [ -x "$program" ] || { echo "$program is not built: run tools/test.sh first" >&2; exit 2; }
        listed=$("$program" --gtest_list_tests --gtest_filter="$test")
        grep -q '^  ' <<< "$listed" || { echo "$program has no test $test" >&2; exit 2; }
    done <<< "${tests[$name]}"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
total_failed=0

for name in "${chosen[@]}"; do
    failed=0
    for ((round = 1; round <= rounds; ++round)); do
        rm -rf "${folder[$name]}"
        rm -f "$work/go" "$work"/out.*

        # Each process spins until the go file appears, then becomes the test program, so all
        # four start within the same moment rather than one fork apart.
        pids=()
        index=0
        while read -r program test; do
            taskset -c $((index % cores)) sh -c 'until [ -e "$1" ]; do :; done; shift; exec "$@"' \
                sh "$work/go" "$program" --gtest_filter="$test" > "$work/out.$index" 2>&1 &
            pids+=($!)
            index=$((index + 1))
        done <<< "${tests[$name]}"

        sleep 0.2
        touch "$work/go"

        bad=""
        for i in "${!pids[@]}"; do
            wait "${pids[$i]}" || bad="$bad $i"
        done

        if [ -n "$bad" ]; then
            failed=$((failed + 1))
            if [ $failed -eq 1 ]; then
                echo "$name, round $round: the first failure"
                for i in $bad; do grep -E 'Failure|FAILED|rror' "$work/out.$i" | head -5 | sed 's/^/    /'; done
            fi
        fi
    done
    echo "$name: $failed of $rounds rounds failed (${folder[$name]#"$build/"} removed before each)"
    total_failed=$((total_failed + failed))
done

[ $total_failed -eq 0 ]
