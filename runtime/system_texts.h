// The system's own texts: captions, messages, log lines, command lines, file names, record
// codes and name patterns. Written here once in UTF-8 and converted once to GBK; every other
// file uses these constants rather than a copy of the literal. Inside the literals, \r, \n
// and \t are control characters and every other backslash stands for itself.
//
// The constants are initialised before main() runs; do not read them from the initialiser of
// another global. They are never destroyed: a capture run that still works when the process
// ends keeps reading them while the process's static objects go.
#ifndef RUNTIME_SYSTEM_TEXTS_H_
#define RUNTIME_SYSTEM_TEXTS_H_

#include "runtime/text.h"

// X(name, UTF-8 literal)
#define LANZHOU_SYSTEM_TEXTS(X)                                                                    \
  /* Main window */                                                                                \
  X(kAppTitle, "岚舟整站下载工具 v2.0")                                                            \
  X(kDescriptionGroup, "说明")                                                                     \
  X(kDescription,                                                                                  \
    "  此功具能下载你所想下载的任何网站。\r\n  \r\n  注意:二级域名请分次偷。顶级域名请加WWW\r\n\r\n") \
  X(kMadeFor, "此工具专为阿苔制作")                                                                \
  /* Packed texts: the description's closing line, the contact note, the hidden browser's page */ \
  X(kDedication, "谨以此工具献给每一位愿意把好网页留存下来的人。")                                 \
  X(kContactNote, "使用中遇到问题，请到本程序的项目主页提交反馈。")                                \
  X(kHiddenBrowserPage, "about:blank")                                                             \
  X(kAddressLabel, "网址:")                                                                        \
  X(kSiteHostMode, "顶级域名")                                                                     \
  X(kSaveAllMode, "保存所有")                                                                      \
  X(kRewriteLinksOption, "处理路径")                                                               \
  X(kDefaultSuffixLabel, "默认后缀")                                                               \
  X(kDefaultSuffix, "htm")                                                                         \
  X(kDefaultAddress, "http://www.example.com/")                                                    \
  X(kStartCaption, "①.开始偷网页")                                                                 \
  X(kPreviewCaption, "②.测试网站")                                                                 \
  X(kPreviewStopCaption, "②.终止运行")                                                             \
  X(kOpenFolderCaption, "③.打开目录")                                                              \
  X(kSupportedLabel, "运行:WinXp vista Win7 支持:Flash Html Xml AS CSS 图片等")                    \
  X(kLogGroup, "生成日志")                                                                         \
  X(kCopyCaption, "复制")                                                                          \
  X(kCloseCaption, "关闭")                                                                         \
  X(kFontName, "宋体")                                                                             \
  /* Start handler and capture window */                                                           \
  X(kMessageCaption, "信息：")                                                                     \
  X(kEnterValidDomain, "请输入正确的域名!")                                                        \
  X(kAddedHttp, "请在域名前加上 http://。现在自动为您加上")                                        \
  X(kAddedWww, "顶级域名请加WWW。现在自动为您加上")                                                \
  X(kClickPagesHint, "请点击你要下载的页面，否则将不会被下载到。")                                 \
  X(kOnlyLoadedNote, "注意:只有加载过的资源才会下载")                                              \
  X(kStatusReady, "就绪")                                                                          \
  X(kStatusPane, "状态")                                                                           \
  X(kUnstoredResources, "未能存入缓存的资源数:")                                                  \
  X(kClearingCache, "正在清除缓存..")                                                              \
  X(kFetching, "正在获取..")                                                                       \
  X(kCacheBusy, "另一个程序正在使用浏览器缓存获取网站，请等它完成后再开始。")                   \
  /* Capture run and its log */                                                                    \
  X(kSaving, "正在保存..")                                                                         \
  X(kRunDone, "执行完毕..")                                                                        \
  X(kTransferring, "下载完毕，正在转移文件:")                                                      \
  X(kSuccess, "\r\n\r\n恭喜！恭喜！偷站成功，一起祝福阿苔吧。\r\n请测试网站。:")                   \
  X(kDownloading, "正在下载:")                                                                     \
  X(kFileExistsSkip, "有文件存在，跳过:")                                                          \
  X(kUnsafePathSkip, "路径越出目录，跳过:")                                                        \
  X(kQueryVariantKept, "查询不同，另存:")                                                          \
  X(kKeptAsFile, "，文件:")                                                                       \
  X(kListingFailed, "无法列出浏览器缓存，网站目录保持不变。")                                      \
  X(kHostUnusable, "网址中没有可用作目录名的主机名，无法保存任何记录，网站目录保持不变。")           \
  X(kCaptureFolderRefused,                                                                         \
    "保存目录无法使用（该位置已有符号链接或文件，或无法创建），网站目录保持不变:")                 \
  X(kUnwrittenFiles, "无法写入的文件数:")                                                          \
  X(kDownloadCut, "下载超过上限，已截断:")                                                         \
  X(kDownloadTooSlow, "下载过慢，已放弃:")                                                         \
  X(kRunDirectoryUnusable, "程序所在目录的路径无法使用，请将程序移到其他目录。")                   \
  X(kWaczWritten, "网页存档已保存:")                                                               \
  X(kWaczNotWritten, "网页存档无法保存:")                                                          \
  X(kLineEnd, "\r\n")                                                                              \
  /* Runtime error */                                                                              \
  X(kErrorCaption, "错误")                                                                         \
  X(kRuntimeErrorHead, "运行时出错!\r\n\r\n")                                                      \
  X(kErrorCodeLabel, "错误代码：")                                                                 \
  X(kErrorMessageLabel, "错误信息：")                                                              \
  X(kErrIndexAboveCount, "数组成员引用下标超出定义范围")                                           \
  X(kErrIndexBelowOne, "数组成员引用下标必须大于等于1")                                            \
  X(kErrWindowNotLoaded, "指定窗口或窗口组件不存在或尚未载入")                                     \
  X(kErrAllocationFailed, "分配 %d 字节内存失败!")                                                 \
  X(kErrLoadMainWindow, "载入启动窗口失败")                                                        \
  /* Commands, programs and files */                                                               \
  X(kClearCacheCommand, "RunDll32.exe InetCpl.cpl,ClearMyTracksByProcess 255")                     \
  X(kDumperCommand, "cmd.exe /c pasco.exe ")                                                       \
  X(kDumperRedirect, " >tem.dat")                                                                  \
  X(kListingFile, "tem.dat")                                                                       \
  X(kDumperExe, "pasco.exe")                                                                       \
  X(kDumperLibrary, "cygwin1.dll")                                                                 \
  X(kWebServerExe, "webserver.exe")                                                                \
  X(kSkinExport, "SkinH_AttachRes")                                                                \
  X(kSiteFolder, "\\WWW")                                                                          \
  X(kAddressMapFile, "\\WWW.map")                                                                  \
  X(kCacheRootTail, "\\Temporary Internet Files\\Content.IE5\\")                                   \
  X(kIndexFileTail, "Temporary Internet Files\\Content.IE5\\index.dat")                            \
  X(kHttpAgent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)")                              \
  /* Cache listing */                                                                              \
  X(kListingHistoryFile, "History File: ")                                                         \
  X(kListingHeader, "TYPE\tURL\tMODIFIED TIME\tACCESS TIME\tFILENAME\tDIRECTORY\tHTTP HEADERS")    \
  X(kListingOpenError, "ERROR - The index.dat file cannot be opened!")                             \
  X(kRecordUrl, "URL")                                                                             \
  X(kRecordRedirect, "RED")                                                                        \
  X(kRecordLeak, "LEA")                                                                            \
  X(kContentLengthHeader, "Content-Length: ")                                                      \
  /* Addresses and names */                                                                        \
  X(kHttpScheme, "http://")                                                                        \
  X(kHttpsScheme, "https://")                                                                      \
  X(kWwwPrefix, "www.")                                                                            \
  X(kIndexName, "index.")                                                                          \
  X(kCopyCounter1, "[1]")                                                                          \
  X(kCopyCounter2Dot, "[2].")                                                                      \
  X(kCopyCounter3Dot, "[3].")                                                                      \
  X(kCopyCounter4Dot, "[4].")                                                                      \
  X(kTextFileKind, ".txt")                                                                         \
  X(kAllEntries, "*.*")

namespace lanzhou::texts {

#define LANZHOU_DECLARE_TEXT(name, utf8) extern const Text& name;
LANZHOU_SYSTEM_TEXTS(LANZHOU_DECLARE_TEXT)
#undef LANZHOU_DECLARE_TEXT

// Cache file names derived from a host name: domain endings with "_" for ".", the copy
// counter and the dot before an extension.
extern const Text (&kHostDerivedPatterns)[6];
// Media kinds, copied as they are even when links are rewritten.
extern const Text (&kMediaKinds)[6];
// The fourteen absolute forms turned into "/" by link rewriting, in order. "%H" stands for
// the target host.
extern const Text (&kRewriteForms)[14];
// The protocol-relative forms of the target host, turned into "/" after the fourteen. "%H"
// stands for the target host.
extern const Text (&kProtocolRelativeForms)[2];

}  // namespace lanzhou::texts

#endif  // RUNTIME_SYSTEM_TEXTS_H_
