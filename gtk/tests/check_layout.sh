#!/usr/bin/env bash
# Fails when a desktop source breaks the folder rules: each folder includes
# only its own headers, the core's and those of the folders listed for it
# below (the table is the one statement of the directions); state/ includes
# no GTK header; no header is included by bare name; no folder is named like
# a core family, whose headers it would shadow on the include path; a new
# folder gets its row here before it may include anything of the desktop.
# One grep and one awk pass. Pass another source folder to check it instead
# (the failure cases run it on a copy).
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"
core="base|json|records|storage|image|metadata|operations|engine|watch|desktop"
# folder: the desktop folders it may include, lowest layer first.
allowed_table="
state:
support:
compat: support
preview: state compat support
presets: state compat support
pages: state preview presets compat support
batch: state compat support
dialogs: state presets compat support
intake: state compat support
onboarding: state compat support
watch_folders: state compat support
window: state preview presets pages batch dialogs intake onboarding watch_folders compat support
app: state window compat support
main.cpp: app
"
status=0
for dir in */; do
    if [[ ${dir%/} =~ ^($core)$ ]]; then
        echo "gtk/src/${dir%/}: the name of a core family" >&2
        status=1
    fi
done
grep -rHE --include='*.hpp' --include='*.cpp' \
    -e '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' -e '#include <(gtk|gdk|gsk|glib|gio|adwaita|pango)' . |
    sed 's|^\./||' | LC_ALL=C sort |
    awk -v core="$core" -v table="$allowed_table" '
BEGIN {
    n = split(table, rows, "\n")
    for (i = 1; i <= n; i++) {
        if (rows[i] == "") continue
        folder = substr(rows[i], 1, index(rows[i], ":") - 1)
        m = split(substr(rows[i], index(rows[i], ":") + 1), list, " ")
        pattern = folder "|" core
        for (j = 1; j <= m; j++) pattern = pattern "|" list[j]
        allowed[folder] = "^(" pattern ")$"
    }
    status = 0
}
{
    colon = index($0, ":")
    file = substr($0, 1, colon - 1)
    line = substr($0, colon + 1)
    folder = index(file, "/") ? substr(file, 1, index(file, "/") - 1) : file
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
    } else if (!(folder in allowed)) {
        printf "gtk/src/%s: %s/ has no row in the table of directions\n", file, folder > "/dev/stderr"
        status = 1
    } else if (substr(header, 1, slash - 1) !~ allowed[folder]) {
        printf "gtk/src/%s: %s/ may not include '\''%s'\''\n", file, folder, header > "/dev/stderr"
        status = 1
    }
}
END { exit status }
' || status=1
exit $status
