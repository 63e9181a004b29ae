#!/usr/bin/env bash
# Fails when a file includes a header of a folder that its own folder may not reach, so the folders
# stay layers that run one way. The rules are the folder-order table of docs/ARCHITECTURE.md (rows
# between the markers "<!-- folder-order:begin -->" and "<!-- folder-order:end -->"), read here so
# that the document is the only place they are written. Also fails on a table that breaks its own
# rules (a folder reaching one that sits above it without a "(tie)" both ways) and on a folder of
# sources that the table does not place.
# Exit status: 0 clean, 1 forbidden includes or unplaced folders, 2 no readable table.
set -u
root=${1:-.}
cd "$root" || exit 2
doc=docs/ARCHITECTURE.md

table_error() {
  echo "$doc: folder-order table: $*"
  exit 2
}

[ -f "$doc" ] || table_error "the file is missing"
rows=$(sed -n '/<!-- folder-order:begin -->/,/<!-- folder-order:end -->/p' "$doc" | grep '^\s*|')
[ -n "$rows" ] || table_error "no rows between <!-- folder-order:begin --> and <!-- folder-order:end -->"

# trim NAME TEXT: sets NAME to TEXT without its outer blanks (no subshell: the table is read per row).
trim() { local s=$2; s=${s#"${s%%[![:space:]]*}"}; s=${s%"${s##*[![:space:]]}"}; printf -v "$1" '%s' "$s"; }

# allowed[f]: " a b c " (the folders f may include besides itself), or "*" for everything.
# rank[f]: the row of f, counted from the bottom layer; ties[f]: " a " (the folders f ties with).
declare -A allowed=() rank=() ties=()
folders=()
row=0
while IFS='|' read -r _ names reach _; do
  trim names "${names//\`/}"
  trim reach "${reach//\`/}"
  [[ $names == folder || $names =~ ^[-:\ ]*$ ]] && continue  # header and separator rows
  row=$((row + 1))
  below=" ${folders[*]} "
  set=" "
  tie=" "
  IFS=',' read -ra entries <<< "$reach"
  for entry in "${entries[@]}"; do
    trim entry "$entry"
    if [[ $entry =~ ^nothing( of the game)?$ ]]; then
      continue
    elif [[ $entry == "every folder above" || $entry == "every game folder" ]]; then
      set+="${below# }"
    elif [[ $entry == everything ]]; then
      set="*"
    elif [[ $entry =~ ^([a-z][a-z0-9_]*)(\ \(tie\))?$ ]]; then
      [ "$set" = "*" ] || set+="${BASH_REMATCH[1]} "
      [ -n "${BASH_REMATCH[2]}" ] && tie+="${BASH_REMATCH[1]} "
    else
      table_error "cannot read \"$entry\" in the row of \"$names\""
    fi
  done
  IFS=',' read -ra named <<< "$names"
  for folder in "${named[@]}"; do
    trim folder "$folder"
    folder=${folder%/}
    [[ $folder =~ ^[a-z][a-z0-9_]*$ ]] || table_error "\"$folder\" is not a folder name"
    [ -z "${rank[$folder]+x}" ] || table_error "$folder has two rows"
    folders+=("$folder")
    allowed[$folder]=$set
    ties[$folder]=$tie
    rank[$folder]=$row
  done
done <<< "$rows"
[ "${#folders[@]}" -gt 0 ] || table_error "no folder rows"

# The table itself runs one way: reaching a folder of a higher row is a tie, declared by both.
for folder in "${folders[@]}"; do
  [ "${allowed[$folder]}" = "*" ] && continue
  for other in ${allowed[$folder]}; do
    [ -n "${rank[$other]+x}" ] || table_error "$folder may include $other, which has no row"
    [ "${rank[$other]}" -gt "${rank[$folder]}" ] || continue
    [[ ${ties[$folder]} == *" $other "* ]] ||
      table_error "$folder may include $other, which sits above it; mark it \"(tie)\" and say why, or drop it"
    [[ ${ties[$other]} == *" $folder "* && ${allowed[$other]} == *" $folder "* ]] ||
      table_error "$folder ties with $other, but $other does not tie with $folder"
  done
done

status=0
# Source folders the table does not place (build folders, recognised by their CMakeCache.txt, aside).
for dir in */; do
  dir=${dir%/}
  [ -n "${rank[$dir]+x}" ] || [ -f "$dir/CMakeCache.txt" ] && continue
  if [ -n "$(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) -print -quit)" ]; then
    echo "$dir/ holds sources but has no row in the folder-order table of $doc"
    status=1
  fi
done

# Folds "." and ".." out of a relative path; prints nothing when the path climbs out of the tree.
normalize() {
  local part out=()
  IFS='/' read -ra parts <<< "$1"
  for part in "${parts[@]}"; do
    case $part in
      "" | .) ;;
      ..) [ "${#out[@]}" -gt 0 ] || return 0; unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  local IFS=/
  printf '%s' "${out[*]}"
}

# A quoted include is looked up beside the including file first, then from the tree's root (the one
# include folder of the build). One found in neither is judged by its first folder when that is a
# folder of the tree; otherwise it is a system or library header, the platform boundary's business.
forbidden=()
dirs=()
for folder in "${folders[@]}"; do [ -d "$folder" ] && dirs+=("$folder"); done
pattern='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
while IFS= read -r hit; do
  [[ $hit =~ $pattern ]] || continue
  file=${BASH_REMATCH[1]}
  line=${BASH_REMATCH[2]}
  include=${BASH_REMATCH[3]}
  from=${file%%/*}
  here=${file%/*}
  if [ -e "$here/$include" ] || [[ $include == ../* || $include == ./* ]]; then
    target=$here/$include
  else
    target=$include
  fi
  [[ $target == *./* ]] && target=$(normalize "$target")
  if [ -z "$target" ]; then
    forbidden+=("$file:$line: reaches outside the tree: #include \"$include\"")
    continue
  fi
  [[ $target == */* ]] || continue
  to=${target%%/*}
  [ "$to" = "$from" ] && continue
  if [ -z "${rank[$to]+x}" ]; then
    [ -d "$to" ] || continue
    forbidden+=("$file:$line: $from -> $to, a folder with no row in the table: #include \"$include\"")
    continue
  fi
  [ "${allowed[$from]}" = "*" ] || [[ ${allowed[$from]} == *" $to "* ]] && continue
  forbidden+=("$file:$line: $from -> $to: #include \"$include\"")
done < <([ "${#dirs[@]}" -gt 0 ] &&
  grep -rnP '^\s*#\s*include\s*"[^"]+"' --include='*.cpp' --include='*.h' "${dirs[@]}" | sort -t: -k1,1 -k2,2n)

if [ "${#forbidden[@]}" -gt 0 ]; then
  echo "Includes the folder-order table of $doc does not allow:"
  printf '%s\n' "${forbidden[@]}"
  echo "By edge:"
  printf '%s\n' "${forbidden[@]}" | sed -nE 's/^[^:]+:[0-9]+: ([a-z0-9_]+ -> [a-z0-9_]+).*/\1/p' | sort | uniq -c
  status=1
fi
[ "$status" -eq 0 ] && echo "folder order clean"
exit "$status"
