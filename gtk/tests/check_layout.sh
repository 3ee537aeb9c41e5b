#!/usr/bin/env bash
# Fails when a desktop source breaks the folder rules: state/ without GTK and
# knowing only the core; pages/ and preview/ knowing only state/, preview/,
# compat/, support/ (and pages/ its own folder) besides the core; no header
# included by bare name; no folder named like a core family, whose headers
# it would shadow on the include path. One grep and one awk pass.
set -euo pipefail
cd "$(dirname "$0")/../src"
core="base|json|records|storage|image|metadata|operations|engine|watch|desktop"
status=0
for dir in */; do
    if [[ ${dir%/} =~ ^($core)$ ]]; then
        echo "gtk/src/${dir%/}: the name of a core family" >&2
        status=1
    fi
done
grep -rHE --include='*.hpp' --include='*.cpp' \
    -e '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' -e '#include <(gtk|gdk|gsk|glib|gio|adwaita|pango)' . |
    sed 's|^\./||' | LC_ALL=C sort | awk -v core="$core" '
BEGIN {
    allowed["state"] = "^(state|" core ")$"
    allowed["pages"] = "^(pages|state|preview|compat|support|" core ")$"
    allowed["preview"] = "^(preview|state|compat|support|" core ")$"
    status = 0
}
{
    colon = index($0, ":")
    file = substr($0, 1, colon - 1)
    line = substr($0, colon + 1)
    folder = index(file, "/") ? substr(file, 1, index(file, "/") - 1) : ""
    if (line ~ /#include <(gtk|gdk|gsk|glib|gio|adwaita|pango)/) {
        if (folder == "state" && !(file in gtk_reported)) {
            printf "gtk/src/%s: state/ includes a GTK header\n", file > "/dev/stderr"
            gtk_reported[file] = 1
            status = 1
        }
        next
    }
    sub(/^[^"]*"/, "", line)
    header = substr(line, 1, index(line, "\"") - 1)
    slash = index(header, "/")
    if (!slash) {
        printf "gtk/src/%s: '\''%s'\'' is included by bare name\n", file, header > "/dev/stderr"
        status = 1
    } else if ((folder in allowed) && substr(header, 1, slash - 1) !~ allowed[folder]) {
        printf "gtk/src/%s: %s/ may not include '\''%s'\''\n", file, folder, header > "/dev/stderr"
        status = 1
    }
}
END { exit status }
' || status=1
exit $status
