// Boost.JSON compiled into the program instead of linked as a shared library.
#include <boost/json/src.hpp>
