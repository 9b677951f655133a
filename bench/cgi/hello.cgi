#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# The baseline of the script figures: the smallest useful Perl CGI.
use strict;
use warnings;
print "Content-Type: text/html; charset=UTF-8\r\n\r\n",
    "<!DOCTYPE html>\n<title>Hello</title>\n<p>Hello, world</p>\n";
