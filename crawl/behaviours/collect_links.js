// Collects the addresses the rendered document links to: a[href] and area[href], the documents
// of frame and iframe elements (and, for frames of the page's own origin, the links inside
// them), and link[rel=next] / link[rel=prev]. Absolute http and https addresses, in document
// order, each once; fragments as written.
//
// The body of a function, run by the engine in the crawl's isolated script world. Argument:
// limit, the most addresses it returns (a hostile page may hold millions); their total length
// is bounded as well.

const kMaxFrameDepth = 8;
const kMaxAddressLength = 8192;
const kMaxTotalLength = 4 * 1024 * 1024;  // all addresses together, in characters
const links = [];
const seen = new Set();
let total = 0;

function add(value, base) {
  if (!value || links.length >= limit || total >= kMaxTotalLength) return;
  let url;
  try {
    url = new URL(value.trim(), base);
  } catch (e) {
    return;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
  const href = url.href;
  if (href.length > kMaxAddressLength || seen.has(href)) return;
  seen.add(href);
  links.push(href);
  total += href.length;
}

function isPagination(link) {
  const rel = (link.getAttribute('rel') || '').toLowerCase().split(/\s+/);
  return rel.includes('next') || rel.includes('prev') || rel.includes('previous');
}

function walk(doc, depth) {
  const selector = 'a[href], area[href], frame, iframe, link[href]';
  for (const el of doc.querySelectorAll(selector)) {
    const tag = el.localName;
    if (tag === 'frame' || tag === 'iframe') {
      add(el.getAttribute('src'), el.baseURI);
      let inner = null;
      try {
        inner = el.contentDocument;  // null for a frame of another origin
      } catch (e) {
        inner = null;
      }
      if (inner) {
        add(inner.URL, el.baseURI);  // where the frame is now, if it went elsewhere
        if (depth < kMaxFrameDepth) walk(inner, depth + 1);
      }
    } else if (tag === 'link') {
      if (isPagination(el)) add(el.getAttribute('href'), el.baseURI);
    } else {
      add(el.getAttribute('href'), el.baseURI);
    }
  }
}

walk(document, 0);
return links;
