#!/usr/bin/env bash
# Fails when code outside platform/ calls the operating system or a third-party library directly.
# Game code reaches them only through the Dx operations and the named helpers of platform/.
# Also fails when game code includes the platform's internal headers, when platform/ includes a
# game header, and when dict/ includes anything but the standard library and its own headers.
# A line that must name such a call for another reason carries the comment "platform-boundary: ok".
set -u
root=${1:-.}
cd "$root" || exit 2

# C library and POSIX calls that reach the system: files, processes, environment, time, sleeping,
# terminal output.
calls='fopen|freopen|fclose|fread|fwrite|fgets|fputs|fgetc|fputc|getchar|putchar|fprintf|printf|vfprintf|vprintf'
calls+='|puts|perror|scanf|fscanf|tmpfile|tmpnam|mkstemp|mkdtemp|remove|rename|getenv|secure_getenv|setenv|putenv'
calls+='|chdir|getcwd|realpath|readlink|symlink|unlink|mkdir|rmdir|opendir|readdir|statvfs|lseek|ioctl|mmap|munmap'
calls+='|system|popen|fork|execl|execle|execlp|execv|execve|execvp|execvpe|posix_spawn|waitpid|sigaction'
calls+='|exit|_exit|_Exit|quick_exit|at_quick_exit|atexit|abort|getpid|sysconf|dlopen|dlsym'
calls+='|srand|rand|sleep|usleep|nanosleep|time|clock_gettime|gettimeofday|localtime|localtime_r|gmtime'
calls+='|gmtime_r|mktime|strftime|setlocale'
# Names too common to ban outright (a variable "wait(5)", a member "Reader::read"): caught when
# written as the global or std:: function; their headers are banned below in any case.
generic='open|close|read|write|stat|lstat|fstat|access|chmod|chown|truncate|ftruncate|link|dup|dup2|pipe'
generic+='|isatty|wait|kill|raise|signal|clock'
libs='SDL_|png_|jpeg_|TIFF|FT_|Fc[A-Z]|pixman_|ov_|op_|sf_|mpg123_|th_|curl_|unz[A-Z]|inflate|deflate|fluid_|iconv'
libs+='|av_|avformat_|avcodec_|avio_|sws_|swr_'
headers='SDL|png|jpeglib|tiffio|ft2build|fontconfig|pixman|vorbis|opus|sndfile|mpg123|theora|curl|minizip|zlib'
headers+='|libavformat|libavcodec|libavutil|libswscale|libswresample'
headers+='|fluidsynth|unistd|fcntl|dirent|iconv|sys/|fstream|filesystem|iostream|cstdio|stdio\.h|csignal|signal\.h'
headers+='|clocale|locale\.h|pthread|spawn|dlfcn|poll|termios|pwd\.h|netdb|netinet/|arpa/'
# Standard C++ names that reach the system: real clocks (time goes through the injectable clock),
# sleeping, the standard streams and the file streams and file system library.
std_names='(system_clock|steady_clock|high_resolution_clock|utc_clock|file_clock)\s*::\s*now'
std_names+='|this_thread\s*::\s*(sleep_for|sleep_until)|std::(cout|cerr|clog|cin|wcout|wcerr|wclog|wcin)\b'
std_names+='|std::(ifstream|ofstream|fstream|filebuf|filesystem)\b'

pattern="((?<![\w.>])(::)?($calls)\s*\()|(std::($calls)\s*\()|(((?<![\w>])::|std::)($generic)\s*\()|((?<![\w.>])($libs)\w*\s*\()"
pattern+="|(#\s*include\s*[<\"]($headers)[\w./]*[>\"])|($std_names)"

# Lines that are only a comment, and lines marked as allowed, do not count.
filter() { grep -vP '^[^:]+:\d+:\s*//' | grep -v 'platform-boundary: ok'; }

status=0
hits=$(grep -rnP "$pattern" --include='*.cpp' --include='*.h' dict services app data state interp map present 2>/dev/null | filter)
if [ -n "$hits" ]; then
  echo "Calls to the operating system or a library outside platform/ (go through platform/ instead):"
  echo "$hits"
  status=1
fi
# The window's and the renderer's own seams are for platform/ alone.
hits=$(grep -rnP '#\s*include\s*"platform/(window_state|back_buffer|graphics_internal)\.h"' --include='*.cpp' \
  --include='*.h' dict services app data state interp map present 2>/dev/null | filter)
if [ -n "$hits" ]; then
  echo "Game code includes the platform's internal headers (use the Dx operations):"
  echo "$hits"
  status=1
fi
hits=$(grep -rnP '#\s*include\s*"(app|services|data|state|interp|map|present|dict|tools)/' --include='*.cpp' --include='*.h' \
  platform 2>/dev/null | filter)
if [ -n "$hits" ]; then
  echo "platform/ includes game headers (it must stand on its own):"
  echo "$hits"
  status=1
fi
hits=$(grep -rnP '#\s*include\s*"(?!dict/)' --include='*.cpp' --include='*.h' dict 2>/dev/null | filter)
if [ -n "$hits" ]; then
  echo "dict/ includes something other than the standard library and its own headers:"
  echo "$hits"
  status=1
fi
[ "$status" -eq 0 ] && echo "platform boundary clean"
exit "$status"
