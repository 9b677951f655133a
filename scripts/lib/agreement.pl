# SPDX-License-Identifier: MIT
# The agreement text a kind's form links to (maillist.eula, login.eula):
# a plain text file uploaded beside the script, shown as a page of the
# script so that it works where a cgi-bin folder serves no plain files.
use strict;
use warnings;

# Paragraphs (blank-line separated) of plain text as HTML, lines kept.
sub pq_paragraphs_html {
    my ($text)     = @_;
    my @paragraphs = grep {/\S/} split /\n\s*\n/, $text;
    my $html       = q{};
    for my $paragraph (@paragraphs) {
        $html .= '<p>' . join( "<br>\n", map { pq_html($_) } split /\n/, $paragraph ) . "</p>\n";
    }
    return $html;
}

# Shows "<script folder>/$name" as a page titled $title; a missing file is
# a 404 that asks the visitor to tell the owner. UTF-8, else Latin-1.
sub pq_show_agreement {
    my ( $name, $title ) = @_;
    my $path  = pq_script_dir() . "/$name";
    my $bytes = pq_read_file($path);
    pq_fail( 404, "The $title are not on the server yet. Please tell the site owner.", "no $path" )
        if $bytes eq q{};
    my $text = pq_decode_utf8($bytes);

    # Not UTF-8: an editor's Latin-1, one character a byte.
    $text = $bytes if !defined $text;
    $text =~ s/\r\n?/\n/g;
    pq_show_page( title => ucfirst $title, body => pq_paragraphs_html($text) );
    return;
}
