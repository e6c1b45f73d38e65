#!/usr/bin/python3
"""The modern entity set against a peer, drawing by drawing.

For every drawing of a corpus folder: the entity mix (the corpus's own
stats.py counts the ENTITIES section and block definitions together), which
of its kinds the modern set draws, and how far our picture agrees with the
peer's (ezdxf's drawing add-on, through the shared tools' peer_render.py and
inkscore.py). Writes a Markdown table and, for the drawings named with
--pictures, side-by-side pictures (ours left, the peer's right).

Usage: corpus-report.py --qzdxf BIN --corpus DIR --tools DIR --out docs/modern-corpus.md
                        [--pictures a.dxf,b.dxf --picture-dir docs/modern] [--cache DIR]
Needs python3-ezdxf, python3-matplotlib, python3-numpy and python3-pil (Debian),
run with /usr/bin/python3.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

# Kinds the modern set draws; the rest of an entity mix is listed as left out.
DRAWN = {
    "LINE", "POINT", "CIRCLE", "ARC", "TRACE", "SOLID", "3DFACE", "POLYLINE", "VERTEX", "SEQEND",
    "INSERT", "TEXT", "LWPOLYLINE", "ELLIPSE", "SPLINE", "HATCH", "DIMENSION", "LEADER", "XLINE",
    "RAY", "WIPEOUT", "IMAGE", "OLEFRAME", "OLE2FRAME", "MTEXT", "ATTRIB", "ATTDEF",
}
# Kinds a picture leaves out on purpose (solids of a modeller, viewports of paper space).
SKIPPED = {"3DSOLID", "REGION", "BODY", "VIEWPORT", "ACAD_PROXY_ENTITY"}


def entity_mix(stats_py, path):
    out = subprocess.run([sys.executable, stats_py, "--json", path], capture_output=True, text=True,
                         timeout=300)
    if out.returncode != 0:
        return {}
    return json.loads(out.stdout)[0].get("entities", {})


def convert(qzdxf, path, png, classic=False):
    size = ["--classic"] if classic else ["--width", "800", "--height", "600"]
    r = subprocess.run([qzdxf, "convert", path, "-o", png, *size], capture_output=True, text=True,
                       timeout=300)
    return r.returncode == 0 and os.path.exists(png)


def peer_picture(tools, path, png, cache):
    cached = os.path.join(cache, os.path.basename(path) + ".png") if cache else None
    if cached and os.path.exists(cached):
        return cached
    r = subprocess.run([sys.executable, os.path.join(tools, "peer_render.py"), path, png, "--white"],
                       capture_output=True, text=True, timeout=600)
    return png if r.returncode == 0 and os.path.exists(png) else None


def agreement(tools, ours, peer):
    r = subprocess.run([sys.executable, os.path.join(tools, "inkscore.py"), ours, peer],
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        return None
    numbers = r.stdout.split()
    return float(numbers[2]) if len(numbers) >= 3 else None


def side_by_side(ours, peer, out):
    from PIL import Image
    a, b = Image.open(ours).convert("RGB"), Image.open(peer).convert("RGB")
    h = max(a.height, b.height)
    joined = Image.new("RGB", (a.width + b.width + 8, h), (128, 128, 128))
    joined.paste(a, (0, 0))
    joined.paste(b, (a.width + 8, 0))
    joined.save(out, optimize=True)


def mix_text(mix):
    return ", ".join(f"{k} {v}" for k, v in sorted(mix.items(), key=lambda kv: -kv[1]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qzdxf", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--pictures", default="")
    ap.add_argument("--picture-dir", default="")
    ap.add_argument("--cache", default="")
    args = ap.parse_args()

    stats_py = os.path.join(args.corpus, "stats.py")
    wanted = {p for p in args.pictures.split(",") if p}
    names = sorted(n for n in os.listdir(args.corpus) if n.lower().endswith(".dxf"))
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            path = os.path.join(args.corpus, name)
            mix = entity_mix(stats_py, path)
            total = sum(mix.values())
            drawn = sum(v for k, v in mix.items() if k in DRAWN)
            left = {k: v for k, v in mix.items() if k not in DRAWN and k not in SKIPPED}
            ours_modern = os.path.join(tmp, name + ".modern.png")
            ours_classic = os.path.join(tmp, name + ".classic.png")
            ok_modern = convert(args.qzdxf, path, ours_modern)
            ok_classic = convert(args.qzdxf, path, ours_classic, classic=True)
            peer = peer_picture(args.tools, path, os.path.join(tmp, name + ".peer.png"), args.cache)
            f_modern = agreement(args.tools, ours_modern, peer) if ok_modern and peer else None
            f_classic = agreement(args.tools, ours_classic, peer) if ok_classic and peer else None
            rows.append((name, total, drawn, mix, left, f_classic, f_modern, ok_modern, peer))
            if name in wanted and ok_modern and peer and args.picture_dir:
                os.makedirs(args.picture_dir, exist_ok=True)
                side_by_side(ours_modern, peer, os.path.join(args.picture_dir, name.rsplit(".", 1)[0] + ".png"))
            print(f"{name}: classic {f_classic} modern {f_modern}", file=sys.stderr)

    def score(f):
        return "—" if f is None else f"{f:.2f}"

    lines = [
        "# The corpus in the modern entity set",
        "",
        "Generated by `scripts/corpus-report.py` from the shared corpus. *Entities* counts the",
        "ENTITIES section and block definitions together; *drawn* is the share of them whose kind the",
        "modern set draws; *left out* lists the kinds it does not draw (skipped solids and viewports",
        "aside). *Agreement* is the ink agreement (F1 within 2 px, aspect",
        "kept) with ezdxf's drawing add-on of the classic picture (`--classic`, 800 × 600) and of the",
        "modern one (800 × 600 on white); above 0.9 the two draw the same thing, and ezdxf is a peer,",
        "not an oracle.",
        "",
        "| drawing | entities | drawn | agreement classic | agreement modern | left out |",
        "|---|---:|---:|---:|---:|---|",
    ]
    for name, total, drawn, mix, left, f_classic, f_modern, ok_modern, peer in rows:
        share = f"{100 * drawn / total:.0f} %" if total else "—"
        note = mix_text(left) if left else ""
        if not ok_modern:
            note = ("refused; " + note).strip("; ")
        if not peer:
            note = ("peer refused; " + note).strip("; ")
        lines.append(f"| `{name}` | {total} | {share} | {score(f_classic)} | {score(f_modern)} | {note} |")
    better = [r for r in rows if r[5] is not None and r[6] is not None]
    if better:
        mean_c = sum(r[5] for r in better) / len(better)
        mean_m = sum(r[6] for r in better) / len(better)
        good_c = sum(1 for r in better if r[5] >= 0.9)
        good_m = sum(1 for r in better if r[6] >= 0.9)
        lines += ["", f"Over the {len(better)} drawings both draw: mean agreement {mean_c:.2f} classic, "
                  f"{mean_m:.2f} modern; {good_c} classic and {good_m} modern pictures agree above 0.9."]
    if wanted and args.picture_dir:
        lines += ["", "## Side by side (ours left, ezdxf right)", ""]
        rel = os.path.relpath(args.picture_dir, os.path.dirname(args.out))
        for name in sorted(wanted):
            lines.append(f"![{name}]({rel}/{name.rsplit('.', 1)[0]}.png)")
            lines.append("")
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
