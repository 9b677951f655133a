#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# The snippets of each script as a site owner pastes them: the code offered
# for copying is the very code shown working above it, a pasted form uses
# the field names of the script's own form (its honeypot too), and one press
# delivers (a pasted form carries no token).
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;

my $bench = PQBench->start;

# Values a visitor types into each kind's pasted form.
my %KIND = (
    feedback => {
        fill => {
            name    => 'Ann Example',
            email   => 'ann@example.org',
            subject => 'Hello',
            message => 'Do you deliver?'
        },
    },
    referral => {
        fill => { name => 'Ann Example', email => 'ann@example.org', friend => 'bob@example.net' },
    },
    guestbook =>
        { fill => { name => 'Ann Example', email => q{}, homepage => q{}, comment => 'Lovely.' }, },
    msgboard =>
        { fill => { name => 'Ann Example', subject => 'Jam', body => 'Any Seville oranges?' } },
    maillist => { fill => { email => 'ann@example.org', agree => 1 } },

    # A member logs in: the pasted form takes the name and password on the
    # first press and sends the member on to the members' pages.
    login => {
        fill    => { who => 'ann', password => 'ann password 1' },
        prepare => \&make_member,
        status  => 303,
    },
    search => { fill => { q => 'marmalade' } },
);

# Signs up 'ann' through the script's own form and activates the account
# with the link from the mail.
sub make_member {
    my ($url) = @_;
    my $form = $bench->get("$url?register=1")->{content};
    $bench->post_form(
        $url,
        {   action     => 'register',
            user       => 'ann',
            email      => 'ann@example.org',
            agree      => 1,
            pq_token   => PQBench::form_value( $form, 'pq_token' ),
            pq_website => q{},
        }
    );
    my ($token) = map { $_->body =~ /\?confirm=([0-9a-f]{32})/ } $bench->mails;
    $bench->post_form(
        $url,
        {   action    => 'confirm',
            token     => $token,
            password  => 'ann password 1',
            password2 => 'ann password 1'
        }
    );
    return;
}

# The previews and the code blocks of a snippets page, in page order.
sub samples_and_code {
    my ($html)  = @_;
    my @samples = $html =~ m{<div class="sample">\n?(.*?)\n?</div>}gs;
    my @code    = map { PQBench::html_unescape($_) } $html =~ m{<pre>(.*?)</pre>}gs;
    return ( \@samples, \@code );
}

# name => value of the fields of the first form in some HTML (hidden
# fields with their value, the others with '').
sub form_fields {
    my ($html) = @_;
    my ($form) = $html =~ m{(<form\b.*?</form>)}s or return;
    my %fields;
    while ( $form =~ /<(?:input|textarea|select)\b([^>]*)>/g ) {
        my $attrs   = $1;
        my ($name)  = $attrs =~ /\bname="([^"]*)"/ or next;
        my ($value) = $attrs =~ /\btype="hidden"[^>]*\bvalue="([^"]*)"/;
        $fields{$name} = defined $value ? PQBench::html_unescape($value) : q{};
    }
    return \%fields;
}

open my $page, '>', $bench->docroot . '/jam.html' or die "jam.html: $!";
print {$page} "<!DOCTYPE html><title>Jam</title><p>Seville marmalade, made in January.</p>\n";
close $page or die "jam.html: $!";

for my $kind ( sort keys %KIND ) {
    subtest $kind => sub {
        my $url = $bench->install( $kind,
            settings => { $kind eq 'search' ? () : ( FormMinSeconds => 0 ) } );
        my $snippets = PQBench::slurp( $bench->generated($kind) . "/$kind.scriptlets.html" );
        my ( $samples, $code ) = samples_and_code($snippets);
        ok @{$code} >= 2, 'a link and a form to copy';
        is_deeply $code, $samples, 'the code to copy is the code of the previews';
        my ($link) = grep {/\A<a /} @{$code};
        like $link, qr/\A<a href="\Q$url\E">/, 'the link reaches the script';

        my ($form) = grep {/<form/} @{$code};
        my $pasted = form_fields($form);
        my $own    = form_fields( $bench->get($url)->{content} );
        delete $own->{pq_token};
        is_deeply [ sort keys %{$pasted} ], [ sort keys %{$own} ],
            'the pasted form has the fields of the script\'s own form';

        my %fields = ( %{$pasted}, %{ $KIND{$kind}{fill} } );
        $KIND{$kind}{prepare}->($url) if $KIND{$kind}{prepare};
        if ( $kind eq 'search' ) {
            like $form, qr/method="get"/, 'the search box asks with GET';
            my $res = $bench->get( "$url?q=" . $fields{q} );
            is $res->{status}, 200, 'the search answers';
            like $res->{content}, qr/1 page found/, 'and finds the page';
            return;
        }
        $bench->clear_mails;
        my $res = $bench->post_form( $url, \%fields,
            { headers => { Origin => $bench->base_url =~ s{/\z}{}r } } );
        my $status = $KIND{$kind}{status} || 200;
        is $res->{status}, $status, 'the pasted form reaches the script';
        like $res->{content}, qr/Thank you/, 'which takes it on the first press' if $status == 200;
        like $res->{headers}{'set-cookie'} // q{}, qr/\Apq_member=[0-9a-f]{32};/,
            'which logs the member in on the first press'
            if $kind eq 'login';
    };
}

done_testing;
