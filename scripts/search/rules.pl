use strict;
use warnings;

# The web server's rules for a folder (its .htaccess), read the way Apache
# reads them, to tell whether every visitor may see the folder's pages.
# Only directives known to leave that alone pass; any other line (an
# access rule, a rewrite that forbids, a directive the server may not know
# and answers 500 for) closes the folder and everything below it, since
# the search would show pieces of those pages to everyone.

# Directives that change how a page is sent, never who may see it.
my %srch_harmless_directive = map { lc $_ => 1 } qw(
    AddType RemoveType DefaultType AddCharset AddDefaultCharset AddEncoding
    RemoveEncoding AddLanguage DefaultLanguage LanguagePriority
    ForceLanguagePriority AddOutputFilterByType
    DirectoryIndex DirectorySlash IndexOptions IndexIgnore IndexOrderDefault
    IndexStyleSheet HeaderName ReadmeName AddDescription AddIcon AddIconByType
    AddIconByEncoding AddAlt AddAltByType AddAltByEncoding DefaultIcon
    ErrorDocument Header FileETag ExpiresActive ExpiresByType ExpiresDefault
    RewriteEngine RewriteBase RewriteOptions
);

# Sections whose directives are read one by one like the others: they
# narrow where a directive applies, which matters nothing when every one
# inside is harmless.
my %srch_plain_section = map { lc $_ => 1 } qw(
    IfModule IfDefine IfVersion IfDirective IfSection IfFile
    Files FilesMatch Limit LimitExcept If ElseIf Else
);

# The words Options takes; any other makes Apache refuse the folder.
my %srch_option_word = map { lc $_ => 1 } qw(
    All None Indexes FollowSymLinks SymLinksIfOwnerMatch MultiViews Includes
    IncludesNOEXEC ExecCGI
);

# Apache's white space. Anything else, a no-break space say, is part of a
# word: a directive name starting with one is unknown to the server, which
# then refuses the folder, and so closes it here too.
my $srch_rule_space = qr/[ \t\n\x0b\f\r]/;

# Why the rules in $file close the folder ("line 3: Require all denied"),
# or '' when they leave it open to everyone. A file that cannot be read, or
# is oddly large, closes it too.
sub srch_rules_closing {
    my ($file) = @_;
    open my $fh, '<:raw', $file or return "the file cannot be read ($!)";
    my $text = q{};
    my $got  = read $fh, $text, 262_145;
    close $fh;
    return 'the file cannot be read'        if !defined $got;
    return 'the file is larger than 256 KB' if $got > 262_144;
    $text =~ s/\A\xef\xbb\xbf//;
    my $number = 0;
    my $line   = q{};
    my $first;

    for my $raw ( split /\r\n|\n|\r/, $text, -1 ) {
        $number++;
        $first = $number if $line eq q{};

        # A line ending in a backslash goes on in the next one.
        if ( $raw =~ s/\\$srch_rule_space*\z// ) {
            $line .= "$raw ";
            next;
        }
        $line .= $raw;
        my $why = srch_rule_closing($line);
        $line = q{};
        next if $why eq q{};
        ( my $shown = $why ) =~ s/[^\x20-\x7e]/?/g;
        return "line $first: $shown";
    }
    return $line eq q{} ? q{} : srch_rule_closing($line);
}

# Why one logical line closes the folder, or ''.
sub srch_rule_closing {
    my ($line) = @_;
    $line                               =~ s/\A$srch_rule_space+//;
    $line                               =~ s/$srch_rule_space+\z//;
    return q{} if $line eq q{} || $line =~ /\A#/;
    my @words = split /$srch_rule_space+/, $line;
    my $name  = lc shift @words;
    my $text  = length $line > 80 ? substr( $line, 0, 77 ) . '...' : $line;
    if ( $name =~ m{\A</?([a-z]+)(?:>|\z)} ) {
        return $srch_plain_section{$1} ? q{} : $text;
    }
    return q{} if $srch_harmless_directive{$name};
    if ( $name eq 'options' ) {
        for my $word (@words) {
            ( my $bare = lc $word ) =~ s/\A[+-]//;
            return $text if !$srch_option_word{$bare};
        }
        return q{};
    }
    return srch_rewrite_closing( \@words )         ? $text : q{} if $name eq 'rewriterule';
    return srch_condition_closing( \@words )       ? $text : q{} if $name eq 'rewritecond';
    return srch_redirect_closing( $name, \@words ) ? $text : q{}
        if $name =~ /\Aredirect(?:match|permanent|temp)?\z/;
    return $text;
}

# A RewriteRule sends another page than the file asked for, or refuses
# it, unless it only redirects (to the same content elsewhere, as
# "http:" to "https:" does) or changes nothing ("-" without a flag that
# forbids).
sub srch_rewrite_closing {
    my ($words) = @_;
    my ( $pattern, $target, $flags ) = @{$words};
    return 1     if !defined $target || @{$words} > 3;
    $flags = q{} if !defined $flags;
    return 1     if $flags ne q{} && $flags !~ /\A\[[^\[\]]*\]\z/;
    my $redirect;
    for my $flag ( map {lc} split /,/, substr( $flags, 1, -1 ) ) {
        my ( $key, $value ) = split /=/, $flag, 2;
        return 1 if $key eq 'f' || $key eq 'forbidden' || $key eq 'g' || $key eq 'gone';
        if ( $key eq 'r' || $key eq 'redirect' ) {
            return 1 if defined $value && $value !~ /\A(?:3[0-9][0-9]|permanent|temp|seeother)\z/;
            $redirect = 1;
            next;
        }
        return 1 if $key !~ /\A(?:l|last|nc|nocase|qsa|qsappend|qsd|qsdiscard|ne|noescape|
            end|e|env|co|cookie|t|type|n|next|s|skip|c|chain|b|bnp|bctls|bned|ns|nosubreq|
            unsafeallow3f|unsafeprefixstat|qsl|qslast)\z/x;
    }
    return 0 if $redirect || $target eq q{-};
    return 1;
}

# A RewriteCond takes only a few flags; any other is an error for Apache,
# which then refuses the whole folder.
sub srch_condition_closing {
    my ($words) = @_;
    return 1 if @{$words} < 2 || @{$words} > 3;
    return 0 if @{$words} == 2;
    my $flags = $words->[2];
    return 1 if $flags !~ /\A\[([^\[\]]*)\]\z/;
    return grep { !/\A(?:nc|nocase|or|ornext|nv|novary)\z/ } map {lc} split /,/, $1;
}

# Redirect and RedirectMatch close the folder with a status that is not a
# redirection (403, 404, "gone").
sub srch_redirect_closing {
    my ( $name, $words ) = @_;
    return 0 if $name ne 'redirect' && $name ne 'redirectmatch';
    my $status = @{$words} ? lc $words->[0] : q{};
    return 0 if $status !~ /\A(?:[0-9]+|permanent|temp|seeother|gone)\z/;
    return $status !~ /\A(?:permanent|temp|seeother|3[0-9][0-9])\z/;
}
