// quorvan-nest: the command-line host.
//
//   quorvan-nest JOB.json
//
// Reads the job file (a JSON object), takes its "param" member (absent: {}) as the nesting
// parameter record, absent members keeping their defaults, and prints the effective record in its
// JSON form, indented, to stdout. Bad input (a missing or unreadable file, bad JSON, a job or
// "param" that is no object, a parameter member of the wrong kind) gets an error line on stderr and
// exit code 1; a wrong command line gets the usage line and exit code 2. A "param" member that is
// no parameter is reported as a warning and ignored.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestIntf.h"
#include "platform/json/SuperObject.h"
#include "platform/rtl/NestError.h"

namespace {

using namespace quorvan;

// Bad input of the job file; what() is the message after the program and file name.
class EJobError : public ENestError {
 public:
  using ENestError::ENestError;
};

std::string ReadJobText(const std::string& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) throw EJobError("the file does not exist");
  if (std::filesystem::is_directory(status)) throw EJobError("this is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EJobError("the file cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw EJobError("the file cannot be read");
  return text.str();
}

const char* KindText(TSuperType kind) {
  switch (kind) {
    case stBoolean: return "a boolean (true or false)";
    case stInt:
    case stDouble: return "a number";
    case stString: return "a string";
    default: return "a JSON value";
  }
}

bool SameKind(TSuperType expected, TSuperType actual) {
  auto isNumber = [](TSuperType t) { return t == stInt || t == stDouble; };
  return expected == actual || (isNumber(expected) && isNumber(actual));
}

// Checks every member of the job's parameters against the kind of the record's member.
void CheckParamMembers(const TSuperObject& param) {
  ISuperObject known = TNsParam().ToSuperObject();
  for (const std::string& name : param.Names()) {
    ISuperObject member = known->Child(name);
    if (member == nullptr) {
      std::cerr << "quorvan-nest: warning: \"param\" member \"" << name
                << "\" is no parameter; ignored\n";
      continue;
    }
    TSuperType expected = member->DataType();
    if (!SameKind(expected, param.Child(name)->DataType()))
      throw EJobError("\"param\" member \"" + name + "\" must be " + KindText(expected));
  }
}

TNsParam ReadJobParam(const std::string& path) {
  ISuperObject job;
  try {
    job = ParseJson(ReadJobText(path));
  } catch (const EJobError&) {
    throw;
  } catch (const ENestError& e) {
    throw EJobError(e.what());
  }
  if (!job->IsObject()) throw EJobError("the job must be a JSON object");
  ISuperObject param = job->Child("param");
  if (param == nullptr) param = NewJsonObject();
  if (!param->IsObject()) throw EJobError("\"param\" must be a JSON object");
  CheckParamMembers(*param);
  TNsParam result;
  result.ReadFromSuperObject(param);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
    std::cerr << "usage: quorvan-nest JOB.json\n";
    return 2;
  }
  const std::string path = argv[1];
  try {
    const TJobModelScope jobModel;
    TNsParam param = ReadJobParam(path);
    std::cout << param.ToSuperObject()->Dump(2) << "\n";
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "quorvan-nest: cannot write the output\n";
      return 1;
    }
    return 0;
  } catch (const EJobError& e) {
    std::cerr << "quorvan-nest: job file \"" << path << "\": " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "quorvan-nest: error: " << e.what() << "\n";
  }
  return 1;
}
