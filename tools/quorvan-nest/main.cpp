// quorvan-nest: the command-line host. Reads a job file and prints its effective parameters.
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quorvan-nest JOB.json\n";
    return 2;
  }
  std::cout << argv[1] << "\n";
  return 0;
}
