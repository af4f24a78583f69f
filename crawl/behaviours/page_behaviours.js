// What the crawl does in a page before it collects the page's links, so that the view loads
// what a reader of the page would make it load: every <details> opened, the page scrolled to its
// end until it stops growing (content and images that load on scrolling), lazy images and
// frames made eager, and every image candidate of srcset and <source srcset> and every
// data-src / data-srcset address loaded, so that the copy has what a screen of any pixel density
// asks for. Frames of the page's own origin get the same, but for the scrolling.
//
// The body of an async function, run by the engine in an isolated script world of the crawl's
// own: the page's scripts share the document with it but none of its variables, and cannot
// replace the functions it calls. The view calls it in two ways (arguments: action and budget,
// the milliseconds it may take at most):
// - action 'scroll', with y (where the last step scrolled to, 0 at first) and last (the
//   document's height after the last step, -1 at first): one step of the scrolling. It
//   resolves to [y, height, end]: where it scrolled to, the height once the page has rendered
//   that position (so the page's observers of the position have run), and 1 when the end was
//   reached with no growth since the last step, so that no step is needed any more. The view
//   waits for the network to go quiet between two steps, so that content the page fetches on
//   scrolling has come in before the next step measures the height.
// - action 'extras': makes lazy content eager, loads the extra image candidates and scrolls
//   back to the top. It resolves to the number of addresses it asked for.

const deadline = Date.now() + Math.max(0, budget);
const kImageWait = 5000;    // the longest wait for one extra image
const kMaxExtraLoads = 2000;
const kMaxFrameDepth = 8;
const kFrameWait = 1000;    // the longest wait for the page to render (it may render no frames)

// Waits until the page has rendered twice: the scroll position reaches the page's observers in
// a rendering of the page, and their callbacks run after it, however busy the machine.
function rendered() {
  return new Promise((resolve) => {
    let frames = 0;
    const frame = () => (++frames >= 2 ? resolve() : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
    setTimeout(resolve, Math.min(kFrameWait, Math.max(0, left())));
  });
}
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

// The page's document and those of its frames of the same origin (a frame of another origin
// keeps its document to itself), depth first.
function documents() {
  const found = [];
  const visit = (doc, depth) => {
    found.push(doc);
    if (depth >= kMaxFrameDepth) return;
    for (const frame of doc.querySelectorAll('frame, iframe')) {
      let inner = null;
      try {
        inner = frame.contentDocument;
      } catch (e) {
        inner = null;
      }
      if (inner) visit(inner, depth + 1);
    }
  };
  visit(document, 0);
  return found;
}

// Every element of every document that matches `selector`.
function all(selector) {
  const out = [];
  for (const doc of documents()) out.push(...doc.querySelectorAll(selector));
  return out;
}

function openDetails() {
  for (const details of all('details:not([open])')) details.open = true;
}

function scroller() {
  return document.scrollingElement || document.documentElement || document.body;
}

const atTheEnd = (el) => window.scrollY + window.innerHeight >= el.scrollHeight - 2;

// One step down, a screen at a time (the first opens the <details> as well). A document no
// taller than the view is not scrolled: it only gets the time to render once more, in case what
// its observers add makes it taller.
async function scrollStep() {
  const el = scroller();
  if (!el) return [y, 0, 1];
  const before = el.scrollHeight;
  if (last < 0) {
    openDetails();
    if (atTheEnd(el)) {
      await rendered();
      const height = scroller().scrollHeight;
      return [y, height, height === before && atTheEnd(scroller()) ? 1 : 0];
    }
  } else if (atTheEnd(el) && before === last) {
    return [y, before, 1];
  }
  const step = Math.max(200, Math.floor(window.innerHeight * 0.8));
  const next = Math.min(y + step, before);
  window.scrollTo(0, next);
  await rendered();
  return [next, scroller().scrollHeight, 0];
}

function makeEager() {
  for (const el of all('img[loading], iframe[loading]')) {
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
  for (const el of all('img[srcset], source[srcset]')) {
    for (const a of srcsetAddresses(el.getAttribute('srcset'))) add(a, el.baseURI);
  }
  for (const el of all('[data-srcset]')) {
    for (const a of srcsetAddresses(el.getAttribute('data-srcset'))) add(a, el.baseURI);
  }
  for (const el of all('[data-src]')) add(el.getAttribute('data-src'), el.baseURI);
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

async function extras() {
  makeEager();
  openDetails();  // the page may have added some while it was scrolled
  const extra = extraImageAddresses();
  await Promise.all(extra.map(loadImage));
  window.scrollTo(0, 0);
  return extra.length;
}

return action === 'scroll' ? scrollStep() : extras();
