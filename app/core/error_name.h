#pragma once

#include <QString>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace vellora::core {

// The name of an error's dynamic type for log lines, without its namespaces:
// "FolderBookmarkException", "DatabaseException", "runtime_error". Any thread.
inline QString errorTypeName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
  std::free(demangled);
  const qsizetype bracket = name.indexOf(u'<');
  const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), bracket < 0 ? -1 : bracket);
  return scope < 0 ? name : name.mid(scope + 2);
}

// The same for a caught exception of any kind; "Error" for one that is no std::exception.
inline QString errorTypeName(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorTypeName(e);
  } catch (...) {
  }
  return QStringLiteral("Error");
}

}  // namespace vellora::core
