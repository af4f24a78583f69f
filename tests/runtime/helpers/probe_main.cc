// A small program that the process tests start and watch.
//
//   probe record FILE ARGS...  writes its program file, its working folder and each argument,
//                              one per line, to FILE
//   probe echo ARGS...         prints each argument on a line of its own
//   probe sleep MS [FILE]      sleeps, then creates FILE
//   probe await GO FILE        waits until GO exists (for ten minutes at most), then creates FILE
//   probe exit CODE            exits with CODE
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "record" && argc > 2) {
    std::ofstream out(argv[2], std::ios::binary);
    out << std::filesystem::read_symlink("/proc/self/exe").string() << "\n"
        << std::filesystem::current_path().string() << "\n";
    for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
    return 0;
  }
  if (mode == "echo") {
    for (int i = 2; i < argc; ++i) std::cout << argv[i] << "\n";
    return 0;
  }
  if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    if (argc > 3) std::ofstream(argv[3]) << "done\n";
    return 0;
  }
  if (mode == "await" && argc > 3) {
    for (int i = 0; i < 120000 && !std::filesystem::exists(argv[2]); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ofstream(argv[3]) << "done\n";
    return 0;
  }
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  return 2;
}
