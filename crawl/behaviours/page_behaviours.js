// What the crawl does in a page before it collects the page's links, so that the view loads
// what a reader of the page would make it load: every <details> opened, the page scrolled to its
// end until it stops growing (content and images that load on scrolling), lazy images and
// frames made eager, and every image candidate of srcset and <source srcset> and every
// data-src / data-srcset address loaded, so that the copy has what a screen of any pixel density
// asks for.
//
// The body of an async function, run by the engine in an isolated script world of the crawl's
// own: the page's scripts share the document with it but none of its variables, and cannot
// replace the functions it calls. Argument: budget, the milliseconds it may take in all. It
// resolves to the number of addresses it asked for.

const deadline = Date.now() + Math.max(0, budget);
const kScrollPause = 100;   // lets observers of the scroll position start their loads
const kMaxScrollSteps = 60;
const kEndPauses = 2;       // pauses at the end with no growth before it counts as the end
const kImageWait = 5000;    // the longest wait for one extra image
const kMaxExtraLoads = 2000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const left = () => deadline - Date.now();

function absolute(value, base) {
  if (!value) return null;
  try {
    const url = new URL(value.trim(), base);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch (e) {
    return null;
  }
}

// The addresses of a srcset value: each candidate is an address, then descriptors up to a comma
// (an address may itself hold commas, so the value is not simply split at them).
function srcsetAddresses(value) {
  const out = [];
  let i = 0;
  const n = value.length;
  const space = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
  while (i < n) {
    while (i < n && (space(value[i]) || value[i] === ',')) ++i;
    let start = i;
    while (i < n && !space(value[i])) ++i;
    let address = value.slice(start, i);
    let ended = false;
    while (address.endsWith(',')) {
      address = address.slice(0, -1);
      ended = true;
    }
    if (address) out.push(address);
    if (ended) continue;
    let depth = 0;  // descriptors end at a comma outside parentheses
    while (i < n && !(value[i] === ',' && depth === 0)) {
      if (value[i] === '(') ++depth;
      if (value[i] === ')' && depth > 0) --depth;
      ++i;
    }
  }
  return out;
}

function openDetails() {
  for (const details of document.querySelectorAll('details:not([open])')) details.open = true;
}

function scroller() {
  return document.scrollingElement || document.documentElement || document.body;
}

// Scrolls down a screen at a time until the end is reached and the page has stopped growing
// there for a few pauses (time for it to append what comes next), or the steps or the time run
// out.
async function scrollToTheEnd() {
  const step = Math.max(200, Math.floor(window.innerHeight * 0.8));
  let y = 0;
  let lastHeight = scroller() ? scroller().scrollHeight : -1;
  let stillAtEnd = 0;
  for (let i = 0; i < kMaxScrollSteps && left() > kScrollPause; ++i) {
    const el = scroller();
    if (!el) return;
    y = Math.min(y + step, el.scrollHeight);
    window.scrollTo(0, y);
    await sleep(kScrollPause);
    const height = scroller().scrollHeight;
    const atEnd = window.scrollY + window.innerHeight >= height - 2;
    stillAtEnd = atEnd && height === lastHeight ? stillAtEnd + 1 : 0;
    if (stillAtEnd >= kEndPauses) break;
    lastHeight = height;
  }
}

function makeEager() {
  for (const el of document.querySelectorAll('img[loading], iframe[loading]')) {
    if (el.loading !== 'eager') el.loading = 'eager';
  }
}

// Every address the page names for an image it may show, beyond the one it shows now.
function extraImageAddresses() {
  const addresses = new Set();
  const add = (value, base) => {
    const url = absolute(value, base);
    if (url) addresses.add(url);
  };
  for (const el of document.querySelectorAll('img[srcset], source[srcset]')) {
    for (const a of srcsetAddresses(el.getAttribute('srcset'))) add(a, el.baseURI);
  }
  for (const el of document.querySelectorAll('[data-srcset]')) {
    for (const a of srcsetAddresses(el.getAttribute('data-srcset'))) add(a, el.baseURI);
  }
  for (const el of document.querySelectorAll('[data-src]')) add(el.getAttribute('data-src'), el.baseURI);
  return Array.from(addresses).slice(0, kMaxExtraLoads);
}

// Loads an image through the page's document, so that the view loads and records it.
function loadImage(address) {
  return new Promise((resolve) => {
    const image = new Image();
    const done = () => resolve();
    image.onload = done;
    image.onerror = done;
    setTimeout(done, Math.min(kImageWait, Math.max(0, left())));
    image.src = address;
  });
}

openDetails();
await scrollToTheEnd();
makeEager();
openDetails();  // the page may have added some while it was scrolled
const extra = extraImageAddresses();
await Promise.all(extra.map(loadImage));
window.scrollTo(0, 0);
return extra.length;
