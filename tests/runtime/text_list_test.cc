/*
 * Tests TextList members, numbered from 1, and the runtime error that ends the process when an
 * index falls outside the list; RuntimeErrorText composes the message and ReportRuntimeError hands
 * it to a replaceable sink before exiting.
 */
#include "runtime/text_list.h"

#include <gtest/gtest.h>

#include "runtime/gbk.h"
#include "runtime/runtime_error.h"

namespace lanzhou {
namespace {

// The runtime error ends the process with exit code -1 after showing the composed text, which
// the default sink writes to standard error in UTF-8.
TEST(TextListDeathTest, MemberOutsideTheListIsTheRuntimeError) {
  TextList list = SplitText("a,b", ",");
  EXPECT_EQ(list.Member(2), "b");
  EXPECT_EXIT(list.Member(3), ::testing::ExitedWithCode(255),
              "错误代码：1\r\n\r\n错误信息：数组成员引用下标超出定义范围");
  EXPECT_EXIT(list.Member(0), ::testing::ExitedWithCode(255),
              "错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1");
  EXPECT_EXIT(TextList().Member(1), ::testing::ExitedWithCode(255), "数组成员引用下标超出定义范围");
}

TEST(RuntimeErrorTest, ComposesTheText) {
  struct Case {
    int code;
    const char* message;
    const char* want;  // UTF-8
  } cases[] = {
      {0, "", "运行时出错!\r\n\r\n"},
      {1, "", "运行时出错!\r\n\r\n错误代码：1\r\n\r\n"},
      {0, "载入启动窗口失败", "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"},
      {4, "x", "运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：x\r\n"},
  };
  // A zero code and an empty message each leave their line out, so the first case is the bare
  // heading.
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromGbk(RuntimeErrorText(c.code, GbkFromUtf8(c.message))), c.want) << c.code;
  }
}

TEST(RuntimeErrorDeathTest, ShowsThroughTheSinkThenEnds) {
  // 15 bytes is the heading in GBK: five two-byte characters, the exclamation mark and two line
  // ends, so the sink gets GBK, not UTF-8.
  EXPECT_EXIT(
      {
        SetRuntimeErrorSink(
            [](const Text& text) { std::fprintf(stderr, "sink got %zu bytes\n", text.size()); });
        ReportRuntimeError(0, "");
      },
      ::testing::ExitedWithCode(255), "sink got 15 bytes");
}

}  // namespace
}  // namespace lanzhou
