#!/usr/bin/env bash
# Fails when a core source includes a header of a family above its own, or
# when a project header is included by bare name from another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
families=(base json records storage image metadata operations engine watch desktop)
rank() {
    local i
    for i in "${!families[@]}"; do
        if [[ ${families[$i]} == "$1" ]]; then echo "$i"; return; fi
    done
    echo -1
}
status=0
while IFS= read -r -d '' file; do
    rel=${file#core/src/}
    own=${rel%%/*}
    own_rank=$(rank "$own")
    if [[ $own_rank -lt 0 ]]; then
        echo "$file: folder '$own' is not a known family" >&2
        status=1
        continue
    fi
    while IFS= read -r line; do
        header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"$line")
        family=${header%%/*}
        if [[ $header != */* ]]; then
            echo "$file: '$header' is included by bare name" >&2
            status=1
            continue
        fi
        r=$(rank "$family")
        if [[ $r -lt 0 ]]; then
            echo "$file: '$header' is not under a core family" >&2
            status=1
        elif [[ $r -gt $own_rank ]]; then
            echo "$file: $own includes '$header' of the higher family $family" >&2
            status=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true)
done < <(find core/src \( -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z)
exit $status
