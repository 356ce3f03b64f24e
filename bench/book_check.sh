#!/bin/sh
# Cuts the documents of book_sheets with carvelle-split --auto --strip-outside
# and checks, page by page, that the output shows the source pages whole and
# in order: every word of the source page that should be on an output page is
# there, and none of the page beside it on its sheet. For the scanned spreads
# (pictures, no text) the cut laid on each sheet must lie within 1% of the
# sheet's width of the spine. Prints one line per document and exits 1 when
# one is not right.
#
# Usage: book_check.sh CARVELLE_SPLIT BOOK_SHEETS [SOURCE.pdf]
set -eu
split=${1:?usage: book_check.sh CARVELLE_SPLIT BOOK_SHEETS [SOURCE.pdf]}
sheets=${2:?usage: book_check.sh CARVELLE_SPLIT BOOK_SHEETS [SOURCE.pdf]}
source=${3:-/usr/share/R/doc/manual/R-intro.pdf}
command -v mutool >/dev/null || { echo "book_check: mutool not found (mupdf-tools)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sheets" "$work" "$source" > "$work/truth.txt"
mkdir "$work/src"
mutool draw -q -F txt -o "$work/src/%d.txt" "$source" 1-40 2>/dev/null
status=0
# Each run: a name, the document, and the layout options (detection, or the
# odd/even sheets laid by hand with a page set).
for run in "drifting_spreads drifting_spreads --auto" "odd_even_sheets odd_even_sheets --auto" \
    "two_by_two two_by_two --auto" "scanned_spreads scanned_spreads --auto" \
    "odd_even_by_hand odd_even_sheets --vertical 0.45 --on even --vertical 0.55"; do
    set -- $run
    name=$1
    doc=$2
    shift 2
    mkdir "$work/$name"
    if ! "$split" --quiet "$@" --strip-outside --save-layout "$work/$name.json" \
        "$work/$doc.pdf" "$work/$name/out.pdf" 2> "$work/$name/err"; then
        echo "$name: carvelle-split failed: $(tail -1 "$work/$name/err")"
        status=1
        continue
    fi
    mutool draw -q -F txt -o "$work/$name/%d.txt" "$work/$name/out.pdf" 2>/dev/null
    python3 - "$work" "$doc" "$name" <<'END' || status=1
import json, os, re, sys
work, doc, name = sys.argv[1], sys.argv[2], sys.argv[3]

def words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return {w for w in re.findall(r"[A-Za-z]{4,}", f.read())}

def pages_of(text, count):
    # The page-list syntax: N, N-M, N-, last, odd, even (1-based).
    named = set()
    for item in (i.strip().lower() for i in text.split(",")):
        if item == "odd": named |= set(range(1, count + 1, 2))
        elif item == "even": named |= set(range(2, count + 1, 2))
        elif item == "last": named.add(count)
        elif item.endswith("-"): named |= set(range(int(item[:-1]), count + 1))
        elif "-" in item:
            a, b = item.split("-"); named |= set(range(int(a), int(b) + 1))
        else: named.add(int(item))
    return named

truth = {}
for line in open(os.path.join(work, "truth.txt")):
    file, sheet, *lines = line.split()
    if file == doc + ".pdf":
        truth[int(sheet)] = dict(l.split("=") for l in lines)
out_dir = os.path.join(work, name)
outputs = sorted(int(f[:-4]) for f in os.listdir(out_dir) if f.endswith(".txt"))

if doc == "scanned_spreads":
    layout = json.load(open(os.path.join(work, name + ".json")))
    count = len(truth)
    bad = []
    for sheet, t in sorted(truth.items()):
        cut = layout["default"]
        for s in layout.get("sets", []):
            if sheet in pages_of(s["pages"], count): cut = s
        v = cut.get("vertical", [])
        if cut.get("whole") or len(v) != 1 or abs(v[0] - float(t["v"])) > 0.01:
            bad.append(f"sheet {sheet}: {v} for a spine at {t['v']}")
    ok = not bad and len(outputs) == 2 * count
    print(f"{name}: {2 * count - len(bad) * 2} of {2 * count} pages right, {len(outputs)} output pages"
          + ("" if ok else "; " + "; ".join(bad[:4])))
    sys.exit(0 if ok else 1)

# The source pages each output page should show, and the pages beside it.
expected, beside = [], []
if doc == "drifting_spreads":
    expected = list(range(1, 35))
elif doc in ("odd_even_sheets", "two_by_two"):
    expected = list(range(1, 25 if doc == "odd_even_sheets" else 17))
per_sheet = 4 if doc == "two_by_two" else 2
src = lambda p: words(os.path.join(work, "src", f"{p}.txt"))
right = 0
faults = []
for k, page in enumerate(expected):
    if k + 1 not in outputs:
        faults.append(f"output page {k + 1} missing"); continue
    shown = words(os.path.join(out_dir, f"{k + 1}.txt"))
    own = src(page)
    # The other pages of its sheet (covers stand alone).
    if doc == "drifting_spreads" and page in (1, 34):
        others = set()
    else:
        first = ((page - (2 if doc == "drifting_spreads" else 1)) // per_sheet) * per_sheet \
                + (2 if doc == "drifting_spreads" else 1)
        others = set().union(*(src(p) for p in range(first, first + per_sheet) if p != page))
    missing = own - shown
    foreign = (others - own) & shown
    if not missing and not foreign: right += 1
    else: faults.append(f"output page {k + 1} (source {page}): {len(missing)} words missing, "
                        f"{len(foreign)} from beside it")
ok = right == len(expected) and len(outputs) == len(expected)
print(f"{name}: {right} of {len(expected)} pages right, {len(outputs)} output pages"
      + ("" if ok else "; " + "; ".join(faults[:3])))
sys.exit(0 if ok else 1)
END
done
exit $status
