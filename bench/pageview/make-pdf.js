// The bench's books as PDFs with a text layer, as a PDF made from scanned
// pages has one: each page its picture (the JPEG itself, not decoded) over
// the whole page and its text under it in invisible words (text render
// mode 3), so that a PDF viewer finds and selects them as it would in any
// such PDF. Plain PDF 1.4 written by hand: a catalog, the page tree, one
// font (Helvetica, WinAnsi), and per page its content, picture and page.
//
//   makePdf(pages, out): pages [{ jpeg (path), width, height (points), text }]
"use strict";

const fs = require("node:fs");

// The width, height and components of a JPEG from its frame header.
function jpegSize(bytes) {
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) { at++; continue; }
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7), components: bytes[at + 9] };
    }
    at += 2 + length;
  }
  throw new Error("not a JPEG with a frame header");
}

// A text as a PDF string of WinAnsi bytes.
function pdfString(text) {
  const ascii = text.replace(/[^\x20-\x7e]/g, "?");
  return "(" + ascii.replace(/[\\()]/g, "\\$&") + ")";
}

// The page's words in lines that fit its width (Helvetica at size: about
// half the size a character).
function textLines(text, width, size) {
  const perLine = Math.max(10, Math.floor((width - 80) / (size * 0.5)));
  const lines = [];
  let line = "";
  for (const word of text.split(/\s+/).filter(Boolean)) {
    if (line && line.length + 1 + word.length > perLine) { lines.push(line); line = word; } else line = line ? line + " " + word : word;
  }
  if (line) lines.push(line);
  return lines;
}

function makePdf(pages, out) {
  const fd = fs.openSync(out, "w");
  let offset = 0;
  const offsets = [];
  const write = (data) => {
    const buffer = Buffer.isBuffer(data) ? data : Buffer.from(data, "latin1");
    fs.writeSync(fd, buffer);
    offset += buffer.length;
  };
  const object = (number, ...parts) => {
    offsets[number] = offset;
    write(number + " 0 obj\n");
    for (const part of parts) write(part);
    write("\nendobj\n");
  };
  write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
  const first = 4; // objects 1-3: catalog, pages, font; then 3 a page
  const kids = pages.map((_, i) => (first + 3 * i + 2) + " 0 R").join(" ");
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + pages.length + " >>");
  object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  pages.forEach((page, i) => {
    const image = first + 3 * i, content = image + 1, pageObject = image + 2;
    const jpeg = fs.readFileSync(page.jpeg);
    const size = jpegSize(jpeg);
    const space = size.components === 1 ? "/DeviceGray" : size.components === 4 ? "/DeviceCMYK" : "/DeviceRGB";
    object(image, "<< /Type /XObject /Subtype /Image /Width " + size.width + " /Height " + size.height +
      " /ColorSpace " + space + " /BitsPerComponent 8 /Filter /DCTDecode /Length " + jpeg.length + " >>\nstream\n",
      jpeg, "\nendstream");
    const fontSize = 10, leading = 14;
    const lines = textLines(page.text || "", page.width, fontSize);
    let ops = "q " + page.width + " 0 0 " + page.height + " 0 0 cm /Im0 Do Q\nBT 3 Tr /F1 " + fontSize + " Tf " +
      leading + " TL 40 " + (page.height - 60) + " Td\n";
    for (const line of lines) ops += pdfString(line) + " '\n";
    ops += "ET";
    object(content, "<< /Length " + Buffer.byteLength(ops, "latin1") + " >>\nstream\n", ops, "\nendstream");
    object(pageObject, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + page.width + " " + page.height + "] " +
      "/Resources << /Font << /F1 3 0 R >> /XObject << /Im0 " + image + " 0 R >> >> /Contents " + content + " 0 R >>");
  });
  const count = first + 3 * pages.length;
  const xref = offset;
  write("xref\n0 " + count + "\n0000000000 65535 f \n");
  for (let n = 1; n < count; n++) write(String(offsets[n]).padStart(10, "0") + " 00000 n \n");
  write("trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + xref + "\n%%EOF\n");
  fs.closeSync(fd);
}

module.exports = { makePdf, jpegSize, textLines };
