// Reads a WARC file with warcio's parser and checks what the archive writer promises:
// every record parses, carries the mandatory fields, and its block and payload digests
// verify (a revisit's payload digest against the record it refers to).
//   node warc_check.cjs WARCIO_FOLDER FILE
// Prints one "RECORD <type> <offset> <length> <target-uri>" line per record and one
// "PROBLEM <text>" line per fault; exits 0 when it could read the file to its end.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const crypto = require("node:crypto");

const warcio = require(path.join(process.argv[2], "node_modules", "warcio"));
const file = process.argv[3];
const problems = [];
const out = [];

function sha256(bytes) {
  return crypto.createHash("sha256").update(bytes).digest("hex");
}

const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
function hexOfDigestValue(value) {
  if (/^[0-9a-f]{64}$/i.test(value)) return value.toLowerCase();
  let bits = "";
  for (const c of value.replace(/=+$/, "").toUpperCase()) {
    const v = BASE32.indexOf(c);
    if (v < 0) return null;
    bits += v.toString(2).padStart(5, "0");
  }
  let hex = "";
  for (let i = 0; i + 8 <= bits.length; i += 8) {
    hex += parseInt(bits.slice(i, i + 8), 2).toString(16).padStart(2, "0");
  }
  return hex;
}

function checkDigest(label, field, bytesHex, where) {
  if (!field) {
    problems.push(`${where}: no ${label} digest`);
    return;
  }
  const colon = field.indexOf(":");
  const algo = field.slice(0, colon).toLowerCase();
  if (algo !== "sha256") {
    problems.push(`${where}: ${label} digest is not sha256: ${field}`);
    return;
  }
  if (hexOfDigestValue(field.slice(colon + 1)) !== bytesHex) {
    problems.push(`${where}: ${label} digest does not verify`);
  }
}

async function records(parseHttp, visit) {
  const parser = new warcio.WARCParser(fs.createReadStream(file), { parseHttp });
  for await (const record of parser) {
    const raw = await record.readFully(false);
    await visit(record, raw, parser);
  }
}

async function main() {
  const ids = new Map();  // record id -> {type, payloadHex}
  const blocks = [];
  let index = 0;
  // First pass: the whole block of every record.
  await records(false, async (record, raw, parser) => {
    const h = record.warcHeaders.headers;
    const type = record.warcType;
    const where = `record ${index} (${type} ${record.warcTargetURI || ""})`;
    out.push(`RECORD ${type} ${parser.offset} ${parser.recordLength} ${record.warcTargetURI || "-"}`);
    for (const name of ["WARC-Record-ID", "WARC-Date", "WARC-Type", "Content-Length"]) {
      if (!h.get(name)) problems.push(`${where}: no ${name}`);
    }
    if (!/^<urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}>$/.test(h.get("WARC-Record-ID") || "")) {
      problems.push(`${where}: WARC-Record-ID is no urn:uuid`);
    }
    if (!/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$/.test(h.get("WARC-Date") || "")) {
      problems.push(`${where}: WARC-Date is not UTC`);
    }
    if (record.warcHeaders.protocol !== "WARC/1.1") problems.push(`${where}: not WARC/1.1`);
    if (Number(h.get("Content-Length")) !== raw.length) problems.push(`${where}: Content-Length differs from the block`);
    if (raw.length > 0 && !h.get("Content-Type")) problems.push(`${where}: no Content-Type`);
    if (type !== "warcinfo" && !h.get("WARC-Target-URI")) problems.push(`${where}: no WARC-Target-URI`);
    if (index === 0 && type !== "warcinfo") problems.push("the first record is no warcinfo");
    checkDigest("block", h.get("WARC-Block-Digest"), sha256(raw), where);
    if (ids.has(h.get("WARC-Record-ID"))) problems.push(`${where}: WARC-Record-ID used twice`);
    ids.set(h.get("WARC-Record-ID"), { type, uri: record.warcTargetURI, date: record.warcDate });
    blocks.push({ type, where });
    index++;
  });
  // Second pass: the payloads, with warcio's HTTP parsing.
  index = 0;
  await records(true, async (record, raw) => {
    const h = record.warcHeaders.headers;
    const { type, where } = blocks[index++];
    const id = h.get("WARC-Record-ID");
    if (type === "response") {
      if (!record.httpHeaders) problems.push(`${where}: no HTTP response head`);
      checkDigest("payload", h.get("WARC-Payload-Digest"), sha256(raw), where);
      ids.get(id).payloadHex = sha256(raw);
    } else if (type === "request") {
      if (!record.httpHeaders || !record.httpHeaders.method) problems.push(`${where}: no HTTP request line`);
      const to = ids.get(h.get("WARC-Concurrent-To") || "");
      if (!to || to.type !== "response" && to.type !== "revisit") problems.push(`${where}: WARC-Concurrent-To names no response`);
    } else if (type === "revisit") {
      for (const name of ["WARC-Profile", "WARC-Refers-To", "WARC-Refers-To-Target-URI", "WARC-Refers-To-Date", "WARC-Payload-Digest"]) {
        if (!h.get(name)) problems.push(`${where}: no ${name}`);
      }
      const to = ids.get(h.get("WARC-Refers-To") || "");
      if (!to || to.payloadHex === undefined) {
        problems.push(`${where}: WARC-Refers-To names no earlier response`);
      } else {
        checkDigest("payload", h.get("WARC-Payload-Digest"), to.payloadHex, where);
        if (to.uri !== h.get("WARC-Refers-To-Target-URI")) problems.push(`${where}: WARC-Refers-To-Target-URI differs`);
        if (to.date !== h.get("WARC-Refers-To-Date")) problems.push(`${where}: WARC-Refers-To-Date differs`);
      }
      if (raw.length !== 0) problems.push(`${where}: a revisit carries a payload`);
    }
  });
  if (index !== blocks.length) problems.push("the two readings found different records");
  for (const line of out) console.log(line);
  for (const p of problems) console.log(`PROBLEM ${p}`);
}

main().catch((e) => {
  console.log(`PROBLEM warcio cannot read the file: ${e && e.message}`);
  process.exit(1);
});
