#!/usr/bin/env python3
"""Checks a WACZ package with Python's own zip, hash and JSON readers.

    wacz_check.py FILE.wacz FOLDER

Extracts the package into FOLDER and prints one "PROBLEM <text>" line per fault: entries that
are compressed, a missing entry, resources whose hash or size does not match datapackage.json,
a datapackage-digest.json that does not match, a pages list without its header line.
"""
import hashlib
import json
import sys
import zipfile

REQUIRED = ["archive/data.warc.gz", "indexes/index.cdx", "pages/pages.jsonl",
            "datapackage.json", "datapackage-digest.json"]


def sha256(data):
    return "sha256:" + hashlib.sha256(data).hexdigest()


def main(path, folder):
    problems = []
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        for name in REQUIRED:
            if name not in names:
                problems.append("no " + name)
        for info in z.infolist():
            if info.compress_type != zipfile.ZIP_STORED:
                problems.append(info.filename + " is compressed")
        bad = z.testzip()
        if bad:
            problems.append(bad + " fails its CRC")
        z.extractall(folder)
        package_bytes = z.read("datapackage.json")
        package = json.loads(package_bytes)
        digest = json.loads(z.read("datapackage-digest.json"))
        if digest.get("path") != "datapackage.json" or digest.get("hash") != sha256(package_bytes):
            problems.append("datapackage-digest.json does not match datapackage.json")
        if package.get("profile") != "data-package" or package.get("wacz_version") != "1.1.1":
            problems.append("datapackage.json lacks the profile or wacz_version 1.1.1")
        listed = set()
        for resource in package.get("resources", []):
            data = z.read(resource["path"])
            listed.add(resource["path"])
            if resource.get("hash") != sha256(data) or resource.get("bytes") != len(data):
                problems.append(resource["path"] + ": hash or bytes do not match")
        for name in REQUIRED[:3]:
            if name not in listed:
                problems.append(name + " is not among the resources")
        pages = z.read("pages/pages.jsonl").decode("utf-8").splitlines()
        header = json.loads(pages[0]) if pages else {}
        if header.get("format") != "json-pages-1.0":
            problems.append("pages.jsonl has no header line")
        for line in pages[1:]:
            page = json.loads(line)
            if not page.get("url") or not page.get("ts"):
                problems.append("a page without url or ts")
            print("PAGE " + page.get("url", ""))
    for p in problems:
        print("PROBLEM " + p)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
