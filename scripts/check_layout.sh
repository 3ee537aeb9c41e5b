#!/usr/bin/env bash
# Fails when a core source includes a header of a family above its own, or
# when a project header is included by bare name from another folder.
# One grep over the tree and one awk pass, so it stays well under a second.
set -euo pipefail
cd "$(dirname "$0")/.."
families="base json records storage image metadata operations engine watch desktop"
{
    find core/src \( -name '*.hpp' -o -name '*.cpp' \) -printf 'FILE:%p\n'
    grep -rHE --include='*.hpp' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' core/src || true
} | LC_ALL=C sort | awk -v families="$families" '
BEGIN {
    n = split(families, list, " ")
    for (i = 1; i <= n; i++) rank[list[i]] = i
    status = 0
}
function family_of(file,    rel) {
    rel = substr(file, length("core/src/") + 1)
    return substr(rel, 1, index(rel, "/") ? index(rel, "/") - 1 : length(rel))
}
/^FILE:/ {
    file = substr($0, 6)
    own = family_of(file)
    if (!(own in rank)) {
        printf "%s: folder '\''%s'\'' is not a known family\n", file, own > "/dev/stderr"
        status = 1
    }
    next
}
{
    colon = index($0, ":")
    file = substr($0, 1, colon - 1)
    own = family_of(file)
    if (!(own in rank)) next
    line = substr($0, colon + 1)
    sub(/^[^"]*"/, "", line)
    header = substr(line, 1, index(line, "\"") - 1)
    slash = index(header, "/")
    if (!slash) {
        printf "%s: '\''%s'\'' is included by bare name\n", file, header > "/dev/stderr"
        status = 1
        next
    }
    family = substr(header, 1, slash - 1)
    if (!(family in rank)) {
        printf "%s: '\''%s'\'' is not under a core family\n", file, header > "/dev/stderr"
        status = 1
    } else if (rank[family] > rank[own]) {
        printf "%s: %s includes '\''%s'\'' of the higher family %s\n", file, own, header, family > "/dev/stderr"
        status = 1
    }
}
END { exit status }
'
