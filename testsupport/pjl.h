// Reading the job-control part of a printer stream. A job begins with the
// universal exit (ESC %-12345X); the lines that follow and begin with "@PJL"
// are job-control commands, each ended by a line feed (a carriage return
// before it belongs to the line end), up to the first line that does not
// begin so (usually the one after "@PJL ENTER LANGUAGE = ..."). A job ends
// with another universal exit and "@PJL EOJ".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cvxtest {

// Every job-control line of the stream, in order, without its line end.
std::vector<std::string> PjlLines(const std::string& stream);

// The "@PJL SET name = value" commands of the stream by name; the blanks
// around the name and the value are not part of them ("@PJL SET DUPLEX=ON"
// and "@PJL SET DUPLEX = ON " both give DUPLEX: ON). A later command of the
// same name wins.
std::map<std::string, std::string> PjlSettings(const std::string& stream);

// The number of a "@PJL SET name = n" command; -1 when the stream has none
// or its value is no whole number.
long PjlNumber(const std::string& stream, const std::string& name);

// The stream without what differs from one printing of a job to the next:
// the values of the job header's time stamps and job id (the accounting
// lines JobAcct4 and JobAcct5, TIMESTAMP, DMINFO) and the date the user
// name comment ends with. Every other byte, the lines of these values
// included, stays.
std::string WithoutJobStamps(std::string stream);

// The page-description part of a job: the bytes from the line after
// "@PJL ENTER LANGUAGE = ..." up to the printer reset and universal exit
// that end the job (ESC E, ESC %-12345X, "@PJL EOJ"), which are left out.
// None when the stream has no language entry with that job end behind it.
std::optional<std::string> LanguageBody(const std::string& stream);

}  // namespace cvxtest
