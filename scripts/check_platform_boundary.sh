#!/usr/bin/env bash
# Fails when code outside platform/ calls the operating system or a third-party library directly.
# Game code reaches them only through the Dx operations and the named helpers of platform/.
# A line that must name such a call for another reason carries the comment "platform-boundary: ok".
set -u
root=${1:-.}
cd "$root" || exit 2
calls='fopen|fprintf|printf|puts|fclose|fread|fwrite|freopen|remove|rename|getenv|setenv|putenv|chdir|system|exit|_Exit|abort|popen|srand|rand|opendir|readdir|unlink|mkdir|rmdir|dlopen|fork|execv|execvp|sleep|usleep|time|clock_gettime|gettimeofday'
libs='SDL_|png_|jpeg_|TIFF|FT_|Fc[A-Z]|pixman_|ov_|op_|sf_|mpg123_|th_|curl_|unz[A-Z]|inflate|deflate|fluid_|iconv'
headers='SDL|png|jpeglib|tiffio|ft2build|fontconfig|pixman|vorbis|opus|sndfile|mpg123|theora|curl|minizip|zlib|fluidsynth|unistd|fcntl|dirent|iconv|sys/|fstream|filesystem|cstdio'
pattern="((?<![\w.>])(::)?($calls)\s*\()|(std::($calls)\s*\()|((?<![\w.>])($libs)\w*\s*\()|(#\s*include\s*<($headers)[\w./]*>)"
hits=$(grep -rnP "$pattern" --include='*.cpp' --include='*.h' dict app data interp map present 2>/dev/null \
  | grep -vP '^[^:]+:\d+:\s*//' | grep -v 'platform-boundary: ok')
if [ -n "$hits" ]; then
  echo "Calls to the operating system or a library outside platform/ (go through platform/ instead):"
  echo "$hits"
  exit 1
fi
echo "platform boundary clean"
