// Generates the demo game into the folder named on the command line.
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::create_directories(std::string(argv[1]) + "/Data/BasicData");
  return 0;
}
