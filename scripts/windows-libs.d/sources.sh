# Debian's source packages for scripts/windows-libs (sourced). apt runs with a private set-up
# under $cache/sources/apt whose only entries are deb-src twins of the machine's Debian deb
# entries, so the machine's own apt state stays as it is. Downloads are kept by version in
# $cache/sources/NAME_VERSION/.

sources=$cache/sources
apt_dir=$sources/apt
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)")
# Versions that the index lists but the archive no longer serves, one "NAME VERSION" a line.
unavailable=$sources/unavailable

# The machine's Debian deb entries (deb822 .sources stanzas and one-line .list entries) as
# deb-src entries.
debian_src_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:([^\n]* )?deb( [^\n]*)?(\n|$)/ && /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled: *no/ {
        if (!sub(/^Types:[^\n]*/, "Types: deb-src")) sub(/\nTypes:[^\n]*/, "\nTypes: deb-src")
        print }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]].*debian.*)$/deb-src\1/p' "$f"
  done
}

# Reads the source index when it is missing, when the machine's Debian entries changed since,
# or when asked to ($1 = yes).
apt_index() {
  local entries
  entries=$(debian_src_entries)
  [ -n "$entries" ] || { echo "windows-libs: no Debian entries in /etc/apt" >&2; return 1; }
  if [ "${1:-}" = yes ] || [ "$entries" != "$(cat "$apt_dir/parts/debian-src.sources" 2>/dev/null)" ] ||
     ! compgen -G "$apt_dir/lists/*Sources*" >/dev/null; then
    mkdir -p "$apt_dir"/{parts,lists/partial,cache/archives/partial}
    printf '%s\n' "$entries" >"$apt_dir/parts/debian-src.sources"
    echo "windows-libs: reading Debian's source index" >&2
    # One reader at a time: apt refuses a second one on the same lists. Failed, it is tried
    # again next time.
    (flock 8 && apt-get "${apt_opts[@]}" -qq update >&2) 8>"$apt_dir/update.lock" ||
      { rm -f "$apt_dir/parts/debian-src.sources"; return 1; }
    rm -f "$unavailable"
  fi
}

# The newest version of source package $1 that the archive still serves.
source_version() {
  local best="" v
  for v in $(apt-cache "${apt_opts[@]}" showsrc --only-source "$1" | sed -n 's/^Version: //p'); do
    grep -qxF "$1 $v" "$unavailable" 2>/dev/null && continue
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  [ -n "$best" ] || { echo "windows-libs: no source package $1 in the index" >&2; return 1; }
  echo "$best"
}

# Folder of the downloaded source package $1 at version $2 (Debian's file names drop the epoch).
source_dir() { echo "$sources/$1_${2#*:}"; }

# Downloads source package $1 at version $2 unless it is kept already. Answers 1 when the
# archive no longer has that version (it is then marked unavailable), 2 on other failures.
fetch_source() {
  local dir tmp log
  dir=$(source_dir "$1" "$2")
  [ -d "$dir" ] && return 0
  mkdir -p "$sources"
  tmp=$(mktemp -d "$sources/.download.XXXXXX")
  log=$tmp/apt.log
  echo "windows-libs: downloading $1 $2" >&2
  if (cd "$tmp" && apt-get "${apt_opts[@]}" -qq source --download-only "$1=$2" >"$log" 2>&1); then
    rm "$log"
    mv "$tmp" "$dir" || return 2
    return 0
  fi
  if grep -q ' 404 ' "$log"; then
    echo "$1 $2" >>"$unavailable"
    rm -rf "$tmp"
    return 1
  fi
  cat "$log" >&2
  rm -rf "$tmp"
  return 2
}

# Downloads the newest served version of source package $1 and prints that version.
fetch_newest() {
  local v rc
  while v=$(source_version "$1"); do
    rc=0
    fetch_source "$1" "$v" || rc=$?
    case $rc in
      0) echo "$v"; return 0 ;;
      1) echo "windows-libs: the archive no longer serves $1 $v" >&2 ;;
      *) return 1 ;;
    esac
  done
  return 1
}

# Unpacks source package $1 at version $2 into folder $3 with Debian's patches, except those
# that scripts/windows-libs.d/skip-patches names for it (packaging-only changes).
unpack_source() {
  local dir dsc patch
  dir=$(source_dir "$1" "$2")
  dsc=$(ls "$dir"/*.dsc)
  rm -rf "$3"
  dpkg-source --skip-patches -x "$dsc" "$3" >/dev/null 2>&1 ||
    { dpkg-source --skip-patches -x "$dsc" "$3" >&2; return 1; }
  [ -f "$3/debian/patches/series" ] || return 0
  while read -r patch _; do
    case $patch in '' | '#'*) continue ;; esac
    grep -qxF "$1 $patch" <(sed 's/#.*//; s/[[:space:]]*$//' "$helpers/skip-patches") && continue
    patch -d "$3" -p1 -s -N --no-backup-if-mismatch <"$3/debian/patches/$patch"
  done <"$3/debian/patches/series"
}
