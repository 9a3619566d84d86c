#!/usr/bin/env python3
"""The notices of the code of other projects that Qt compiles into the libraries the Windows
downloads ship, taken from Qt's own records of it (the qt_attribution.json files of its
source) so that they follow the Qt that was built:

    qt_notices.py QTBASE_SOURCE_DIR OUTPUT

Only what is in Qt6Core, Qt6Gui, Qt6Widgets, Qt6Network and the two plugins as
scripts/windows-qt configures them: not the parts for other systems (Android, macOS, X11),
nor OpenGL, Vulkan, D-Bus, the JPEG plugin or Qt Test, which it leaves out. An entry named
here that Qt's source lacks fails, so that a notice is never left out unnoticed.
"""

import json
import pathlib
import sys
import textwrap

# Qt's id of each piece of code, by where its record is.
SHIPPED = {
    "src/3rdparty/blake2": ["blake2"],
    "src/3rdparty/double-conversion": ["doubleconversion"],
    "src/3rdparty/easing": ["easing"],
    "src/3rdparty/freetype": ["freetype", "freetype-zlib", "freetype-bdf", "freetype-pcf"],
    "src/3rdparty/harfbuzz-ng": ["harfbuzz-ng"],
    "src/3rdparty/icc": ["icc-sRGB-color-profile"],
    "src/3rdparty/libpng": ["libpng"],
    "src/3rdparty/libpsl": ["libpsl"],
    "src/3rdparty/md4": ["md4"],
    "src/3rdparty/md4c": ["md4c"],
    "src/3rdparty/md5": ["md5"],
    "src/3rdparty/pcre2": ["pcre2", "pcre2-sljit"],
    "src/3rdparty/pixman": ["pixman"],
    "src/3rdparty/rfc6234": ["rfc6234"],
    "src/3rdparty/sha1": ["sha1"],
    "src/3rdparty/sha3": ["sha3_endian", "sha3_keccak"],
    "src/3rdparty/tinycbor": ["tinycbor"],
    "src/3rdparty/zlib": ["zlib"],
    "src/corelib/text": ["unicode-character-database", "unicode-cldr"],
    "src/corelib/tools": ["siphash"],
    "src/gui/painting": ["grayraster", "smooth-scaling-algorithm", "xserverhelper"],
    "src/gui/text": ["aglfn"],
    "src/network/kernel": ["psl"],
}

def main():
    source = pathlib.Path(sys.argv[1])
    output = pathlib.Path(sys.argv[2])
    parts = [textwrap.dedent("""\
        Code of other projects in Qt's libraries
        ========================================

        Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, Qt6Network.dll and the plugins
        platforms\\qwindows.dll and styles\\qwindowsvistastyle.dll hold, besides Qt's own
        code, the code and data below, each under its own terms. Taken from Qt's records
        (qt_attribution.json) in the source the libraries were built from.
        """)]
    for folder, ids in SHIPPED.items():
        records = json.loads((source / folder / "qt_attribution.json").read_text(), strict=False)
        if isinstance(records, dict):
            records = [records]
        by_id = {record["Id"]: record for record in records}
        for wanted in ids:
            if wanted not in by_id:
                sys.exit(f"qt_notices: no record {wanted} in {folder}/qt_attribution.json")
            record = by_id[wanted]
            title = record["Name"] + (f", version {record['Version']}" if record.get("Version") else "")
            lines = ["", "-" * 78, title, ""]
            if record.get("QtUsage"):
                lines.append(" ".join(record["QtUsage"].split()))
            if record.get("Homepage"):
                lines.append(f"Home: {record['Homepage']}")
            lines.append(f"Licence: {record['License']}")
            if record.get("Copyright"):
                lines += ["", record["Copyright"].strip()]
            if record.get("LicenseFile"):
                text = (source / folder / record["LicenseFile"]).read_text(errors="replace")
                lines += ["", text.rstrip()]
            parts.append("\n".join(lines) + "\n")
    output.write_text("".join(parts))


if __name__ == "__main__":
    main()
