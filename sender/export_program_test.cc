// The built libdelvorak.so: what it exports, and a job sent through it by
// another module that opened the printer through the spooler's own header.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "delvorak.h"
#include "spooler.h"
#include "testing/program_runner.h"
#include "testing/spool_builder.h"

namespace {

// The names of the defined, visible symbols of the shared object's dynamic
// symbol table.
std::vector<std::string> ExportedSymbols(const std::string& path) {
  Bytes image = ReadFileBytes(path);
  std::vector<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  if (header->e_shoff > image.size() ||
      header->e_shnum > (image.size() - header->e_shoff) / sizeof(Elf64_Shdr)) {
    return names;
  }
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; i++) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr& strings = sections[sections[i].sh_link];
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (size_t s = 0; s < count; s++) {
      const Elf64_Sym& symbol = symbols[s];
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
      if (ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) continue;
      int binding = ELF64_ST_BIND(symbol.st_info);
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      names.emplace_back(
          reinterpret_cast<const char*>(image.data() + strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

TEST(DelvorakLibrary, ExportsOnlyTheSendEntry) {
  EXPECT_EQ(ExportedSymbols(BuiltFile("libdelvorak.so")), std::vector<std::string>{"KVR_DllCall"});
}

TEST(DelvorakLibrary, SendsJobOnPrinterOpenedByAnotherModule) {
  std::string dir = (std::filesystem::temp_directory_path() / "zedron-export-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  SpoolBuilder job;
  job.JobStart().Byte('o', 1).PageSettings({}).Data('h', 10, 0x55).End().EndOfJob();
  std::string spool = dir + "/job.spl";
  ASSERT_TRUE(WriteBytesToFile(spool, job.bytes));

  void* library = dlopen(BuiltFile("libdelvorak.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto send = reinterpret_cast<decltype(&KVR_DllCall)>(dlsym(library, "KVR_DllCall"));
  ASSERT_NE(send, nullptr);

  SpoolerPrinter* printer = nullptr;
  std::string name = "file:" + dir + "/out.prn";
  ASSERT_EQ(SpoolerOpenPrinter(name.c_str(), &printer), 1);
  SpoolerDocInfo info = {"export test", "", "RAW", nullptr};
  ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
  SendOptions options = {1};
  int32_t status = 0;
  EXPECT_EQ(send(spool.c_str(), &printer, &options, &status), 1);
  EXPECT_EQ(status, 0);
  dlclose(library);

  // The rebuilt job: header, setup block, C, p, the page's records, D, end.
  SpoolBuilder expected;
  expected.JobStart().Byte('c', 1).Word('t', 0).Word('s', 0).Byte('o', 1);
  expected.Byte('d', 1).Byte('u', 0).Byte('v', 0).Byte('F', 0).Byte('K', 0).Byte('L', 0);
  expected.PageSettings({}).Record('C', {}).Record('p', {}).Data('h', 10, 0x55).End();
  expected.Record('D', {}).EndOfJob();
  EXPECT_EQ(ReadFileBytes(dir + "/out.prn"), expected.bytes);
  EXPECT_FALSE(std::filesystem::exists(spool));
  std::filesystem::remove_all(dir);
}

}  // namespace
