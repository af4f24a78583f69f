// The page scripts the crawl runs in its views, built into the program from crawl/behaviours/
// (crawl_embed_script.cmake). Each is the body of a function that the view calls in the
// crawl's isolated script world (kCrawlScriptWorld).
#ifndef PLATFORM_BROWSER_CRAWL_SCRIPTS_H_
#define PLATFORM_BROWSER_CRAWL_SCRIPTS_H_

namespace lanzhou {

// The name of the script world the crawl's scripts run in: the page's own scripts see none of
// its variables and cannot replace what it calls.
inline constexpr const char* kCrawlScriptWorld = "lanzhou-crawl";

// page_behaviours.js: the body of an async function of `action`, `budget` (milliseconds), `y`
// and `last`: one step of the scrolling (the first opens details), or the extras (lazy content
// made eager, the extra image candidates loaded); the file says what each resolves to.
extern const char kPageBehavioursScript[];

// collect_links.js: the body of a function of `limit` that returns the document's links as an
// array of absolute addresses.
extern const char kCollectLinksScript[];

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_CRAWL_SCRIPTS_H_
